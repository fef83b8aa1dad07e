/*
 * Reads a kernel table into one string and cuts a line into words. The words are views into the
 * line, so its text must outlive them.
 */
#include "proc_table/proc_table.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace kelvora {

std::string ReadProcTable(const char* path) {
    std::ifstream file(path);
    if (!file)
        return {};
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::string_view> ProcTableWords(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', at);
        if (start == std::string_view::npos)
            break;
        // At the last word find gives npos, which min turns into the line's end.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

} // namespace kelvora
