// The page as built into the binary: every file is there with its type, and
// nothing in it reaches for another site or puts text in as HTML.
#include "web/web_assets.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

#include "usernet/display_class.h"
#include "web/host_summary.h"

namespace {

TEST(WebAssets, PageAndItsFilesAreServedWithTheirTypes) {
    struct Expected {
        const char* path;
        const char* type;
    };
    for (const Expected& e : {Expected{"/", "text/html; charset=utf-8"},
                              Expected{"/page.css", "text/css; charset=utf-8"},
                              Expected{"/page.js", "text/javascript; charset=utf-8"},
                              Expected{"/favicon.svg", "image/svg+xml"}}) {
        const WebAsset* asset = FindWebAsset(e.path);
        ASSERT_NE(asset, nullptr) << e.path;
        EXPECT_EQ(asset->contentType, e.type) << e.path;
        EXPECT_GT(asset->body.size(), 100u) << e.path;
    }
    EXPECT_EQ(FindWebAsset("/index.html"), nullptr);
    EXPECT_EQ(FindWebAsset("/../page.js"), nullptr);
    const std::string_view page = FindWebAsset("/")->body;
    EXPECT_NE(page.find("src=\"page.js\""), std::string_view::npos);
    EXPECT_NE(page.find("href=\"page.css\""), std::string_view::npos);
}

// The policy allows only the listener itself; the page must not need more
// (no other site, no inline script or style), and hostile text must never be
// parsed as HTML.
TEST(WebAssets, NothingFromElsewhereAndNoHtmlFromText) {
    for (std::size_t i = 0; i < kEmbeddedFileCount; ++i) {
        const std::string_view path = kEmbeddedFiles[i].path;
        const std::string body(reinterpret_cast<const char*>(kEmbeddedFiles[i].bytes),
                               kEmbeddedFiles[i].size);
        for (const char* banned : {"http:", "https:", "//cdn", "@import", "url("}) {
            if (path == "/favicon.svg" && std::string(banned) == "http:") continue;  // xmlns
            EXPECT_EQ(body.find(banned), std::string::npos) << path << " has " << banned;
        }
        for (const char* banned : {"innerHTML", "outerHTML", "insertAdjacentHTML", "document.write",
                                   "eval(", "style=", "onclick", "onload", "<script>"}) {
            EXPECT_EQ(body.find(banned), std::string::npos) << path << " has " << banned;
        }
    }
}

// The display classes the page knows, styles and explains are exactly the
// ones of the C++ table, no more and no fewer.
TEST(WebAssets, PageUsesExactlyTheDisplayClassesOfTheTable) {
    std::set<std::string> table;
    std::string list = "[";
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        table.emplace(entry.name);
        list += (list.size() > 1 ? ", '" : "'") + std::string(entry.name) + "'";
    }
    list += "]";
    const auto namesIn = [](const std::string& text, const std::string& pattern) {
        std::set<std::string> names;
        const std::regex re(pattern);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), re);
             it != std::sregex_iterator(); ++it) {
            names.insert((*it)[1]);
        }
        return names;
    };
    const std::string script(FindWebAsset("/page.js")->body);
    const std::string style(FindWebAsset("/page.css")->body);
    const std::string page(FindWebAsset("/")->body);
    EXPECT_NE(script.find("const CLASSES = " + list + ";"), std::string::npos);
    EXPECT_EQ(script.find("@DISPLAY_CLASSES@"), std::string::npos);
    EXPECT_EQ(namesIn(style, R"(tr\.([a-z_]+))"), table) << "the rows' styles";
    EXPECT_EQ(namesIn(style, R"(\.legend \.([a-z_]+) \.swatch)"), table) << "the legend's swatches";
    const std::string legend = page.substr(page.find("class=\"legend\""));
    EXPECT_EQ(namesIn(legend, R"re(<li class="([a-z_]+)")re"), table) << "the legend's entries";
    // The counts above the table are made from the legend's entries, each
    // with its short name.
    EXPECT_EQ(namesIn(legend, R"re(<li class="([a-z_]+)" data-short="[^"]+")re"), table)
        << "the legend's short names";
}

// "Needs me" on the page shows the nodes the summary names as needing the
// sysop, no more and no fewer.
TEST(WebAssets, NeedsMeIsTheSummarysNeedingClasses) {
    std::set<std::string> needing;
    for (const DisplayClassEntry& entry : kDisplayClasses) {
        if (NeedsTheSysop(entry.displayClass)) needing.emplace(entry.name);
    }
    const std::string script(FindWebAsset("/page.js")->body);
    const std::smatch list = [&] {
        std::smatch match;
        std::regex_search(script, match, std::regex(R"(const NEEDS_ME = \[([^\]]*)\];)"));
        return match;
    }();
    ASSERT_FALSE(list.empty()) << "page.js has no NEEDS_ME list";
    std::set<std::string> page;
    const std::string names = list[1];
    const std::regex quoted("'([a-z_]+)'");
    for (auto it = std::sregex_iterator(names.begin(), names.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        page.insert((*it)[1]);
    }
    EXPECT_EQ(page, needing);
}

}  // namespace
