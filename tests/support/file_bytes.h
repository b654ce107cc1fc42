// Whole-file reads and writes for checking what the code under test left.
#pragma once

#include <string>
#include <vector>

std::vector<unsigned char> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<unsigned char>& bytes);
