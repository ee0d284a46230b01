#pragma once
// Fills the printf fields of a string-table text ("Kanal %d: %s") by
// substitution. The texts may come from a language library, so they are
// never handed to printf as a format: a field without an argument, or a text
// with more fields than arguments, cannot read past the arguments given.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class TextArg {
public:
    TextArg(int32_t v) : m_kind(Integer), m_int(v) {}
    TextArg(uint32_t v) : m_kind(Integer), m_int(v) {}
    TextArg(int64_t v) : m_kind(Integer), m_int(v) {}
    TextArg(double v) : m_kind(Real), m_real(v) {}
    TextArg(const char* v) : m_kind(Text), m_text(v ? v : "") {}
    TextArg(std::string_view v) : m_kind(Text), m_text(v) {}
    TextArg(const std::string& v) : m_kind(Text), m_text(v) {}

    enum Kind { Integer, Real, Text };
    Kind GetKind() const { return m_kind; }
    int64_t GetInt() const { return m_int; }
    double GetReal() const { return m_real; }
    const std::string& GetText() const { return m_text; }

private:
    Kind m_kind;
    int64_t m_int = 0;
    double m_real = 0.0;
    std::string m_text;
};

// Replaces the conversions (%d %i %u %x %X %s %f %g %e %c with flags, width,
// precision and length letters) in order by the arguments, each formatted as
// its conversion asks; "%%" gives "%". Fields beyond the arguments stay as
// they are; width and precision are capped at 64.
std::string FillTextFields(std::string_view text, std::initializer_list<TextArg> args);
