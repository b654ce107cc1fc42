/*
 * Turns a text log into a SimLog: the update count from the first line, then one entry per node
 * from the lines after it, with the record decoded from hex. A missing file, keyword or field
 * throws, so a caller gets no half-read log.
 */
#include "sim_log.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

RecordImage ImageFromHex(const std::string& hex) {
    if (hex.size() != 2 * kRecordSize) throw std::runtime_error("bad record in simulator log");
    RecordImage image{};
    for (std::size_t i = 0; i < kRecordSize; ++i) {
        image[i] = static_cast<unsigned char>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return image;
}

}  // namespace

SimLog ReadSimLog(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("no simulator log at " + path);
    SimLog log;
    std::string word;
    if (!(in >> word >> log.updates) || word != "updates") {
        throw std::runtime_error("bad simulator log " + path);
    }
    std::string line;
    // The count was read without its line end; dropping the rest of that line keeps the loop from
    // starting on an empty line, which would throw.
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string node, seq, time, hex;
        unsigned k = 0;
        SimLastWrite write;
        if (!(fields >> node >> k >> seq >> write.sequence >> time >> write.microseconds >> hex) ||
            node != "node" || seq != "seq" || time != "time") {
            throw std::runtime_error("bad simulator log line: " + line);
        }
        write.image = ImageFromHex(hex);
        log.last[k] = write;
    }
    return log;
}
