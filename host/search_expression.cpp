/*
 * Parses the host's search text with a small scanner that skips whitespace before each token and
 * can rewind to an earlier position. parseSearchExpression reads the tokens in a fixed order and
 * returns nullopt at the first token that does not fit, so only a complete expression comes back.
 */
#include "search_expression.h"

#include <cctype>

#include "request.h"

namespace jevhost {

namespace {

// Holds a reference to the text, so the text must outlive the scanner.
class Scanner {
public:
    explicit Scanner(const std::string& text) : text_(text) { }

    void skipSpace()
    {
        while (at_ < text_.size() && std::isspace(static_cast<unsigned char>(text_[at_])))
            ++at_;
    }
    bool atEnd()
    {
        skipSpace();
        return at_ == text_.size();
    }
    // A field name or keyword: letters, digits and "_".
    std::optional<std::string> word()
    {
        skipSpace();
        const size_t start = at_;
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '_'))
            ++at_;
        if (at_ == start)
            return std::nullopt;
        return text_.substr(start, at_ - start);
    }
    bool symbol(char c)
    {
        skipSpace();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }
    // 'text' with '' standing for one quote.
    std::optional<std::string> literal()
    {
        // Example: 'O''Brien' yields O'Brien, while text with no closing quote yields nullopt.
        if (!symbol('\''))
            return std::nullopt;
        std::string value;
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c != '\'') {
                value += c;
            } else if (at_ < text_.size() && text_[at_] == '\'') {
                value += '\'';
                ++at_;
            } else {
                return value;
            }
        }
        return std::nullopt;  // unterminated
    }
    size_t position() const { return at_; }
    void rewind(size_t position) { at_ = position; }

private:
    const std::string& text_;
    size_t at_ = 0;
};

// Rewinds when the word is not the keyword, so the same word can be read again as a field name;
// "orders" is read whole and so is no keyword.
bool keyword(Scanner& scanner, const char* expected)
{
    const size_t start = scanner.position();
    const auto word = scanner.word();
    if (word && sameName(*word, expected))
        return true;
    scanner.rewind(start);
    return false;
}

}  // namespace

// Example: "age = '5' order by name" sets equalsField to age, literal to 5 and orderField to name,
// while empty or all-space text gives an expression with neither field set.
std::optional<SearchExpression> parseSearchExpression(const std::string& text)
{
    SearchExpression expression;
    Scanner scanner(text);
    if (scanner.atEnd())
        return expression;
    // The keyword is matched without regard to case, so "order = 'x'" is taken as ORDER and then
    // fails for want of BY.
    if (!keyword(scanner, "ORDER")) {
        const auto field = scanner.word();
        if (!field || !scanner.symbol('='))
            return std::nullopt;
        const auto literal = scanner.literal();
        if (!literal)
            return std::nullopt;
        expression.equalsField = *field;
        expression.literal = *literal;
        if (scanner.atEnd())
            return expression;
        if (!keyword(scanner, "ORDER"))
            return std::nullopt;
    }
    if (!keyword(scanner, "BY"))
        return std::nullopt;
    const auto order = scanner.word();
    if (!order || !scanner.atEnd())
        return std::nullopt;
    expression.orderField = *order;
    return expression;
}

}  // namespace jevhost
