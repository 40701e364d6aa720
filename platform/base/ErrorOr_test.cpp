#include "platform/base/ErrorOr.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct Located final {
    std::string message;
    int line { 0 };
};

ErrorOr<int> parseDigit(char c)
{
    if (c < '0' || c > '9')
        return Error { std::string("not a digit: ") + c };
    return c - '0';
}

ErrorOr<void> requireEven(int n)
{
    if (n % 2)
        return Error { "odd" };
    return {};
}

// Each TRY must stop at the first failure and not run what follows it.
ErrorOr<int> sumOfEvenDigits(std::string_view text, std::vector<char>& seen)
{
    int sum = 0;
    for (char c : text) {
        seen.push_back(c);
        int digit = TRY(parseDigit(c));
        TRY(requireEven(digit));
        sum += digit;
    }
    return sum;
}

ErrorOr<std::unique_ptr<int>, Located> boxed(int n)
{
    if (n < 0)
        return Located { "negative", n };
    return std::make_unique<int>(n);
}

ErrorOr<int, Located> unboxed(int n)
{
    std::unique_ptr<int> box = TRY(boxed(n));
    return *box + 1;
}

TEST(ErrorOr, TryPassesValuesAndStopsAtTheFirstFailure)
{
    struct Case {
        std::string_view text;
        std::optional<int> sum;
        std::string message;
        std::string seen;
    } cases[] = {
        { "", 0, "", "" },
        { "248", 14, "", "248" },
        { "2x8", std::nullopt, "not a digit: x", "2x" },
        { "23x", std::nullopt, "odd", "23" },
    };
    for (const auto& c : cases) {
        std::vector<char> seen;
        auto result = sumOfEvenDigits(c.text, seen);
        EXPECT_EQ(std::string(seen.begin(), seen.end()), c.seen) << c.text;
        ASSERT_EQ(result.ok(), c.sum.has_value()) << c.text;
        if (c.sum)
            EXPECT_EQ(*result, *c.sum) << c.text;
        else
            EXPECT_EQ(result.error().message, c.message) << c.text;
    }
}

TEST(ErrorOr, MoveOnlyValuesAndOwnErrorTypes)
{
    auto value = unboxed(41);
    ASSERT_TRUE(value);
    EXPECT_EQ(value.value(), 42);

    auto failure = unboxed(-3);
    ASSERT_FALSE(failure);
    EXPECT_EQ(failure.error().message, "negative");
    EXPECT_EQ(failure.error().line, -3);

    auto box = boxed(5);
    std::unique_ptr<int> taken = box.releaseValue();
    ASSERT_TRUE(taken);
    EXPECT_EQ(*taken, 5);
}

TEST(ErrorOr, VoidCarriesOnlyTheFailure)
{
    EXPECT_TRUE(requireEven(4).ok());
    auto odd = requireEven(3);
    ASSERT_FALSE(odd);
    EXPECT_EQ(odd.releaseError().message, "odd");
}

TEST(ErrorOr, ValueConvertsFromWhatMakesIt)
{
    ErrorOr<std::string> text = "literal";
    EXPECT_EQ(*text, "literal");
    EXPECT_EQ(text->size(), 7u);
    ErrorOr<std::shared_ptr<const int>> shared = std::make_shared<int>(3);
    EXPECT_EQ(**shared, 3);
}

TEST(ErrorOrDeathTest, MisuseStopsWithAMessage)
{
    auto failure = parseDigit('q');
    EXPECT_DEATH((void)failure.value(), "value\\(\\) of a failure: not a digit: q");
    auto success = parseDigit('1');
    EXPECT_DEATH((void)success.error(), "error\\(\\) of a success");
    EXPECT_DEATH((void)requireEven(2).error(), "error\\(\\) of a success");
}

} // namespace
