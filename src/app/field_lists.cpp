#include "app/field_lists.h"

#include <string>

#include "base/numconv.h"

namespace pimu::app {

std::vector<double> ParseNumberList(std::string_view text, std::string_view field) {
    std::vector<double> out;
    std::size_t start = 0;
    const auto flush = [&](std::size_t end) {
        const std::string_view part = text.substr(start, end - start);
        if (part.find_first_not_of(" \t") == std::string_view::npos) return;
        double v = 0.0;
        if (!TryParseNumber(part, v)) throw InputError(std::string(field), std::string(text));
        out.push_back(v);
    };
    for (std::size_t i = 0; i < text.size();) {
        std::size_t width = 0;
        if (text[i] == ',' || text[i] == ' ' || text[i] == '\t')
            width = 1;
        else if (text.substr(i, 3) == "，" || text.substr(i, 3) == "、")
            width = 3;
        if (width == 0) {
            ++i;
            continue;
        }
        flush(i);
        i += width;
        start = i;
    }
    flush(text.size());
    if (out.empty()) throw InputError(std::string(field), std::string(text));
    return out;
}

}  // namespace pimu::app
