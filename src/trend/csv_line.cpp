#include "trend/csv_line.h"

namespace kelvora {

bool SplitCsvLine(std::string_view line, std::string& scratch,
                  std::vector<std::string_view>& fields) {
    fields.clear();
    scratch.clear();
    // Unquoted text is never longer than the line, so views into the scratch
    // stay valid while it fills.
    scratch.reserve(line.size());
    std::size_t i = 0;
    for (;;) {
        if (i < line.size() && line[i] == '"') {
            ++i;
            const std::size_t start = scratch.size();
            for (;;) {
                if (i >= line.size())
                    return false; // the quote is never closed
                const char c = line[i++];
                if (c != '"') {
                    scratch.push_back(c);
                } else if (i < line.size() && line[i] == '"') {
                    scratch.push_back('"');
                    ++i;
                } else {
                    break;
                }
            }
            fields.emplace_back(scratch.data() + start, scratch.size() - start);
            if (i == line.size())
                return true;
            if (line[i] != ',')
                return false; // text after the closing quote
            ++i;
            continue;
        }
        const std::size_t comma = line.find(',', i);
        const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
        const std::string_view field = line.substr(i, end - i);
        if (field.find('"') != std::string_view::npos)
            return false;
        fields.push_back(field);
        if (comma == std::string_view::npos)
            return true;
        i = comma + 1;
    }
}

} // namespace kelvora
