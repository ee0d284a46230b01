#pragma once
// The whole content of a file, byte for byte (empty when it cannot be read).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

inline std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Which save's content a set of files below `dir` holds, each file starting
// with that save's word and a blank: the word when every file agrees, else
// "mixed".
template <class Names> std::string SetOfSavesHolds(const std::filesystem::path& dir, const Names& names)
{
    std::string found;
    for (const auto& name : names) {
        const std::string content = ReadAll(dir / name);
        const std::string which = content.substr(0, content.find(' '));
        if (found.empty())
            found = which;
        else if (found != which)
            return "mixed";
    }
    return found;
}
