/*
 * Walks the text once from left to right, copying plain characters and putting the next argument
 * in place of each percent field. A field is first parsed into its flags, width, precision and
 * conversion; from these parts a new spec is built whose length letters suit the type of the
 * argument. When conversion and argument disagree, the argument's kind decides how the value is
 * converted or inserted.
 */
#include "model/TextFields.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "platform/Numbers.h"

namespace {

struct Field {
    std::string flags;
    // -1 means "not given", which differs from 0: "%.0f" keeps a precision of 0, while "%f" stays
    // at -1 and Spec leaves the precision out.
    int width = -1;
    int precision = -1;
    char conversion = 0;
    size_t end = 0; // position after the field
};

// Parses the field that starts at text[at] == '%'; false when it is no field.
bool ParseField(std::string_view text, size_t at, Field& f)
{
    size_t i = at + 1;
    while (i < text.size() && std::string_view("-+ 0#").find(text[i]) != std::string_view::npos)
        f.flags += text[i++];
    auto number = [&](int& out) {
        if (i >= text.size() || !std::isdigit(static_cast<unsigned char>(text[i])))
            return;
        out = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // The cap is applied at each digit, so a long run of digits cannot overflow: "999"
            // goes 9, 64, 64.
            out = std::min(out * 10 + (text[i] - '0'), 64);
            ++i;
        }
    };
    number(f.width);
    if (i < text.size() && text[i] == '.') {
        ++i;
        f.precision = 0;
        number(f.precision);
    }
    // Length letters are skipped without being stored, because Format picks the length from the
    // argument it holds.
    while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'L' || text[i] == 'I'))
        ++i;
    if (i >= text.size() || std::string_view("diuxXsfgeEGc").find(text[i]) == std::string_view::npos)
        return false;
    f.conversion = text[i];
    f.end = i + 1;
    return true;
}

// Flags "0", width 4, length "ll" and conversion 'x' give "%04llx".
std::string Spec(const Field& f, const char* length, char conversion)
{
    std::string s = "%" + f.flags;
    if (f.width >= 0)
        s += std::to_string(f.width);
    if (f.precision >= 0)
        s += "." + std::to_string(f.precision);
    return s + length + conversion;
}

std::string Format(const Field& f, const TextArg& a)
{
    const std::string text = a.GetKind() == TextArg::Text ? a.GetText() : std::string();
    switch (f.conversion) {
    case 's': {
        std::string s = a.GetKind() == TextArg::Text      ? text
                        : a.GetKind() == TextArg::Integer ? std::to_string(a.GetInt())
                                                          : platform::FormatDoubleG(a.GetReal());
        // The cut comes before the padding, so "%5.2s" with "abc" gives three blanks and "ab".
        if (f.precision >= 0 && s.size() > static_cast<size_t>(f.precision))
            s.resize(static_cast<size_t>(f.precision));
        if (f.width > 0 && s.size() < static_cast<size_t>(f.width)) {
            const std::string pad(static_cast<size_t>(f.width) - s.size(), ' ');
            s = f.flags.find('-') != std::string::npos ? s + pad : pad + s;
        }
        return s;
    }
    case 'c':
        return a.GetKind() == TextArg::Integer ? std::string(1, static_cast<char>(a.GetInt())) : text;
    case 'f':
    case 'g':
    case 'e':
    case 'E':
    case 'G': {
        // A text argument under a number conversion goes in as it is, without width or precision.
        if (a.GetKind() == TextArg::Text)
            return text;
        const double v = a.GetKind() == TextArg::Real ? a.GetReal() : static_cast<double>(a.GetInt());
        const std::string spec = Spec(f, "", f.conversion);
        return f.conversion == 'f' ? platform::FormatC(spec.c_str(), v) : platform::FormatDoubleG(v, spec.c_str());
    }
    default: {
        if (a.GetKind() == TextArg::Text)
            return text;
        const int64_t v = a.GetKind() == TextArg::Integer ? a.GetInt() : static_cast<int64_t>(a.GetReal());
        const std::string spec = Spec(f, "ll", f.conversion);
        if (f.conversion == 'd' || f.conversion == 'i')
            return platform::FormatC(spec.c_str(), static_cast<long long>(v));
        // The fields of the texts are 32 bits wide: a negative value shows as
        // its 32-bit pattern, as it did there.
        return platform::FormatC(spec.c_str(), static_cast<unsigned long long>(static_cast<uint32_t>(v)));
    }
    }
}

} // namespace

std::string FillTextFields(std::string_view text, std::initializer_list<TextArg> args)
{
    std::string out;
    out.reserve(text.size() + 16);
    auto next = args.begin();
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '%') {
            out += text[i++];
            continue;
        }
        // Tested before parsing a field; otherwise the second sign of "%%d" would start a field
        // and use up an argument.
        if (i + 1 < text.size() && text[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        Field f;
        // The field is parsed even when the arguments are used up, so that its end is known and it
        // is copied whole. If parsing fails, conversion is still 0: only the percent sign is
        // copied and the scan goes on right behind it.
        if (!ParseField(text, i, f) || next == args.end()) {
            const size_t end = f.conversion ? f.end : i + 1;
            out.append(text.substr(i, end - i));
            i = end;
            continue;
        }
        out += Format(f, *next++);
        i = f.end;
    }
    return out;
}
