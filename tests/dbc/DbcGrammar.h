#pragma once
// A check of DBC text against the published line forms of the format (tokens,
// not blanks): VERSION, BS_, BU_, BO_, SG_, CM_ and SIG_VALTYPE_. It also
// checks what a reader relies on: signals inside a message, Intel signals
// inside the message's bytes, known nodes, comments and value types that name
// an existing signal. Returns one text per fault; empty when the text is sound.
#include <string>
#include <vector>

namespace dbctest {

std::vector<std::string> CheckDbcGrammar(const std::string& text);

} // namespace dbctest
