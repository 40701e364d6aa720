#include "platform/base/NSPredicate.h"

#include "platform/base/ASCII.h"
#include "platform/base/KeyValueCoding.h"
#include "platform/base/NSDate.h"
#include "platform/runtime/Exception.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

enum class PredicateOp : uint8_t { Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, Matches };

} // namespace

struct NSPredicate::Node {
    enum class Kind : uint8_t { Constant, Comparison, And, Or, Not } kind { Kind::Constant };
    bool constant { true };
    // Comparison: an empty key path stands for SELF.
    std::string keyPath;
    PredicateOp op { PredicateOp::Equal };
    rt::Id value;
    std::shared_ptr<const Node> left;
    std::shared_ptr<const Node> right;
};

namespace {

using Node = NSPredicate::Node;

std::optional<double> predicateNumber(const rt::Object* value)
{
    if (auto* number = dynamic_cast<const NSNumber*>(value))
        return number->doubleValue();
    if (auto* date = dynamic_cast<const NSDate*>(value))
        return date->timeIntervalSince1970();
    return std::nullopt;
}

bool predicateEqual(const rt::Object* a, const rt::Object* b)
{
    if (!a || !b)
        return !a && !b;
    auto* na = dynamic_cast<const NSNumber*>(a);
    auto* nb = dynamic_cast<const NSNumber*>(b);
    if (na && nb) {
        // Not a number equals nothing, itself included.
        if (std::isnan(na->doubleValue()) || std::isnan(nb->doubleValue()))
            return false;
        return na->compare(nb) == 0;
    }
    auto ta = predicateNumber(a), tb = predicateNumber(b);
    if (ta && tb)
        return *ta == *tb;
    return a->isEqual(b);
}

bool predicateRegexMatches(const NSString* pattern, const NSString* text)
{
    UErrorCode status = U_ZERO_ERROR;
    auto& p = pattern->utf16();
    auto& t = text->utf16();
    icu::UnicodeString patternText(false, p.data(), static_cast<int32_t>(p.size()));
    icu::UnicodeString input(false, t.data(), static_cast<int32_t>(t.size()));
    icu::RegexMatcher matcher(patternText, input, 0, status);
    if (U_FAILURE(status))
        return false;
    bool matched = matcher.matches(status);
    return U_SUCCESS(status) && matched;
}

bool predicateCompare(const rt::Object* lhs, PredicateOp op, const rt::Object* rhs)
{
    switch (op) {
    case PredicateOp::Equal:
        return predicateEqual(lhs, rhs);
    case PredicateOp::NotEqual:
        return !predicateEqual(lhs, rhs);
    case PredicateOp::Matches: {
        auto* text = dynamic_cast<const NSString*>(lhs);
        auto* pattern = dynamic_cast<const NSString*>(rhs);
        return text && pattern && predicateRegexMatches(pattern, text);
    }
    default:
        break;
    }
    int order;
    auto na = predicateNumber(lhs), nb = predicateNumber(rhs);
    auto* sa = dynamic_cast<const NSString*>(lhs);
    auto* sb = dynamic_cast<const NSString*>(rhs);
    auto* numberA = dynamic_cast<const NSNumber*>(lhs);
    auto* numberB = dynamic_cast<const NSNumber*>(rhs);
    if (na && nb) {
        if (std::isnan(*na) || std::isnan(*nb))
            return false;
        // Two numbers compare exactly, however large; a date only by its time.
        order = numberA && numberB ? numberA->compare(numberB) : *na < *nb ? -1 : *na > *nb ? 1 : 0;
    } else if (sa && sb) {
        order = sa->utf16() < sb->utf16() ? -1 : sa->utf16() > sb->utf16() ? 1 : 0;
    } else {
        return false;
    }
    switch (op) {
    case PredicateOp::Less:
        return order < 0;
    case PredicateOp::LessOrEqual:
        return order <= 0;
    case PredicateOp::Greater:
        return order > 0;
    case PredicateOp::GreaterOrEqual:
        return order >= 0;
    default:
        return false;
    }
}

bool predicateEvaluate(const Node& node, const rt::Object* object)
{
    switch (node.kind) {
    case Node::Kind::Constant:
        return node.constant;
    case Node::Kind::And:
        return predicateEvaluate(*node.left, object) && predicateEvaluate(*node.right, object);
    case Node::Kind::Or:
        return predicateEvaluate(*node.left, object) || predicateEvaluate(*node.right, object);
    case Node::Kind::Not:
        return !predicateEvaluate(*node.left, object);
    case Node::Kind::Comparison:
        break;
    }
    rt::Id lhs;
    if (node.keyPath.empty()) {
        lhs = rt::Id(const_cast<rt::Object*>(object));
    } else {
        // A key the object does not answer matches nothing rather than stopping the fetch.
        try {
            lhs = valueForKeyPath(object, node.keyPath);
        } catch (const rt::Exception&) {
            return false;
        }
    }
    return predicateCompare(lhs.get(), node.op, node.value.get());
}

struct PredicateParser final {
    std::string_view text;
    const std::vector<rt::Id>& arguments;
    size_t at { 0 };
    size_t nextArgument { 0 };
    // Every node counts, so that neither nesting nor a long chain of ANDs can make a tree deeper
    // than evaluating (or releasing) it recursively can afford.
    size_t nodes { 0 };
    static constexpr size_t kMaximumNodes = 512;
    bool failed { false };

    void skipSpace()
    {
        while (
            at < text.size() && (text[at] == ' ' || text[at] == '\t' || text[at] == '\n' || text[at] == '\r'))
            ++at;
    }
    bool isWordChar(char c) const
    {
        return ascii::isAlnum(c) || c == '_' || c == '.' || c == '$' || c == '@';
    }
    // A word, compared without case, that is not followed by more of a word.
    bool keyword(std::string_view word)
    {
        skipSpace();
        if (text.size() - at < word.size() || !ascii::equalsIgnoringCase(text.substr(at, word.size()), word))
            return false;
        if (at + word.size() < text.size() && isWordChar(text[at + word.size()]))
            return false;
        at += word.size();
        return true;
    }
    bool symbol(std::string_view s)
    {
        skipSpace();
        if (text.substr(at, s.size()) != s)
            return false;
        at += s.size();
        return true;
    }

    std::shared_ptr<const Node> fail()
    {
        failed = true;
        return nullptr;
    }
    // A new node, or nothing once the predicate has too many.
    std::shared_ptr<Node> newNode()
    {
        if (++nodes > kMaximumNodes) {
            failed = true;
            return nullptr;
        }
        return std::make_shared<Node>();
    }

    std::shared_ptr<const Node> parseOr()
    {
        auto left = parseAnd();
        while (left && (keyword("OR") || symbol("||"))) {
            auto right = parseAnd();
            if (!right)
                return fail();
            auto node = newNode();
            if (!node)
                return fail();
            node->kind = Node::Kind::Or;
            node->left = left;
            node->right = right;
            left = node;
        }
        return left;
    }
    std::shared_ptr<const Node> parseAnd()
    {
        auto left = parseUnary();
        while (left && (keyword("AND") || symbol("&&"))) {
            auto right = parseUnary();
            if (!right)
                return fail();
            auto node = newNode();
            if (!node)
                return fail();
            node->kind = Node::Kind::And;
            node->left = left;
            node->right = right;
            left = node;
        }
        return left;
    }
    std::shared_ptr<const Node> parseUnary()
    {
        if (keyword("NOT") || (symbol("!") && !symbol("="))) {
            // Counted before going deeper, so a long run of NOTs stops early.
            if (++nodes > kMaximumNodes)
                return fail();
            auto inner = parseUnary();
            if (!inner)
                return fail();
            auto node = std::make_shared<Node>();
            node->kind = Node::Kind::Not;
            node->left = inner;
            return node;
        }
        if (symbol("(")) {
            // Each level of parentheses counts as a node too.
            if (++nodes > kMaximumNodes)
                return fail();
            auto inner = parseOr();
            if (!inner || !symbol(")"))
                return fail();
            return inner;
        }
        if (keyword("TRUEPREDICATE"))
            return newNode();
        if (keyword("FALSEPREDICATE")) {
            auto node = newNode();
            if (!node)
                return fail();
            node->constant = false;
            return node;
        }
        return parseComparison();
    }
    std::shared_ptr<const Node> parseComparison()
    {
        skipSpace();
        size_t start = at;
        while (at < text.size() && isWordChar(text[at]))
            ++at;
        if (start == at)
            return fail();
        std::string key(text.substr(start, at - start));
        auto node = newNode();
        if (!node)
            return fail();
        node->kind = Node::Kind::Comparison;
        if (!ascii::equalsIgnoringCase(key, "SELF"))
            node->keyPath = key;
        if (symbol("==") || symbol("="))
            node->op = PredicateOp::Equal;
        else if (symbol("!=") || symbol("<>"))
            node->op = PredicateOp::NotEqual;
        else if (symbol("<=") || symbol("=<"))
            node->op = PredicateOp::LessOrEqual;
        else if (symbol(">=") || symbol("=>"))
            node->op = PredicateOp::GreaterOrEqual;
        else if (symbol("<"))
            node->op = PredicateOp::Less;
        else if (symbol(">"))
            node->op = PredicateOp::Greater;
        else if (keyword("MATCHES"))
            node->op = PredicateOp::Matches;
        else
            return fail();
        if (!parseValue(node->value))
            return fail();
        return node;
    }
    bool parseValue(rt::Id& value)
    {
        skipSpace();
        if (at >= text.size())
            return false;
        char c = text[at];
        if (c == '%') {
            ++at;
            // The length modifiers and the conversion this predicate reads.
            while (at < text.size()
                && (text[at] == 'l' || text[at] == 'h' || text[at] == 'q' || text[at] == 'z'))
                ++at;
            if (at >= text.size())
                return false;
            char conversion = text[at++];
            if (nextArgument >= arguments.size())
                return false;
            rt::Id argument = arguments[nextArgument++];
            switch (conversion) {
            case '@':
                value = argument;
                return true;
            case 'd':
            case 'i':
            case 'u':
            case 'f':
            case 'g':
                // Numbers only: a text given for %ld is a mistake, not a value.
                if (!dynamic_cast<NSNumber*>(argument.get()))
                    return false;
                value = argument;
                return true;
            default:
                return false;
            }
        }
        if (c == '"' || c == '\'') {
            size_t end = text.find(c, at + 1);
            if (end == std::string_view::npos)
                return false;
            value = nsstr(text.substr(at + 1, end - at - 1));
            at = end + 1;
            return true;
        }
        if (keyword("YES") || keyword("TRUE")) {
            value = NSNumber::numberWithBool(true);
            return true;
        }
        if (keyword("NO") || keyword("FALSE")) {
            value = NSNumber::numberWithBool(false);
            return true;
        }
        if (keyword("nil") || keyword("NULL")) {
            value = nullptr;
            return true;
        }
        size_t start = at;
        if (c == '-' || c == '+')
            ++at;
        while (at < text.size()
            && (ascii::isDigit(text[at]) || text[at] == '.' || text[at] == 'e' || text[at] == 'E'))
            ++at;
        std::string number(text.substr(start, at - start));
        if (number.empty())
            return false;
        bool whole = number.find_first_of(".eE") == std::string::npos;
        if (whole) {
            long long parsed = 0;
            auto [end, error]
                = std::from_chars(number.data() + (number[0] == '+'), number.data() + number.size(), parsed);
            if (error != std::errc() || end != number.data() + number.size())
                return false;
            value = NSNumber::numberWithLongLong(parsed);
            return true;
        }
        char* end = nullptr;
        double parsed = std::strtod(number.c_str(), &end);
        if (end != number.c_str() + number.size())
            return false;
        value = NSNumber::numberWithDouble(parsed);
        return true;
    }
};

std::string predicateValueText(const rt::Object* value)
{
    if (!value)
        return "nil";
    if (auto* text = dynamic_cast<const NSString*>(value))
        return "\"" + text->utf8() + "\"";
    return value->describe();
}

std::string predicateFormatOf(const Node& node)
{
    static constexpr std::string_view kOps[] = { "==", "!=", "<", "<=", ">", ">=", "MATCHES" };
    switch (node.kind) {
    case Node::Kind::Constant:
        return node.constant ? "TRUEPREDICATE" : "FALSEPREDICATE";
    case Node::Kind::And:
        return "(" + predicateFormatOf(*node.left) + " AND " + predicateFormatOf(*node.right) + ")";
    case Node::Kind::Or:
        return "(" + predicateFormatOf(*node.left) + " OR " + predicateFormatOf(*node.right) + ")";
    case Node::Kind::Not:
        return "NOT " + predicateFormatOf(*node.left);
    case Node::Kind::Comparison:
        break;
    }
    return (node.keyPath.empty() ? std::string("SELF") : node.keyPath) + " "
        + std::string(kOps[static_cast<size_t>(node.op)]) + " " + predicateValueText(node.value.get());
}

} // namespace

NSPredicate::NSPredicate() = default;
NSPredicate::~NSPredicate() = default;

rt::Ref<NSPredicate> NSPredicate::predicateWithFormatArguments(
    std::string_view format, std::vector<rt::Id> arguments)
{
    PredicateParser parser { format, arguments };
    auto root = parser.parseOr();
    parser.skipSpace();
    if (!root || parser.failed || parser.at != format.size() || parser.nextArgument != arguments.size())
        return nullptr;
    auto predicate = rt::make<NSPredicate>();
    predicate->m_root = std::move(root);
    predicate->m_format = std::string(format);
    return predicate;
}

rt::Ref<NSPredicate> NSPredicate::predicateWithValue(bool value)
{
    auto predicate = rt::make<NSPredicate>();
    auto node = std::make_shared<Node>();
    node->constant = value;
    predicate->m_root = node;
    predicate->m_format = value ? "TRUEPREDICATE" : "FALSEPREDICATE";
    return predicate;
}

bool NSPredicate::evaluateWithObject(const rt::Object* object) const
{
    return !m_root || predicateEvaluate(*m_root, object);
}

rt::Ref<NSString> NSPredicate::predicateFormat() const
{
    return nsstr(m_root ? predicateFormatOf(*m_root) : "TRUEPREDICATE");
}

std::string NSPredicate::describe() const
{
    return predicateFormat()->utf8();
}

RT_IMPLEMENT(NSPredicate)
{
    cls.method<&NSPredicate::evaluateWithObject>("evaluateWithObject:");
    cls.method<&NSPredicate::predicateFormat>("predicateFormat");
}
