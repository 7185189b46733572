#include "platform/engine/Callback.h"

#include <gtest/gtest.h>

namespace {

struct Counter {
    int value = 0;
    void Bump() { ++value; }
    void Other() {}
};

void FreeA() {}
void FreeB() {}

TEST(Callback, IdentityByOriginTable) {
    using Cb = engine::Callback<void()>;
    Counter a, b;
    Cb lambda([] {});
    struct Case {
        const char* what;
        Cb left, right;
        bool equal;
    } cases[] = {
        {"same member of the same object", Cb::Member(&a, &Counter::Bump),
         Cb::Member(&a, &Counter::Bump), true},
        {"same member, other object", Cb::Member(&a, &Counter::Bump),
         Cb::Member(&b, &Counter::Bump), false},
        {"other member, same object", Cb::Member(&a, &Counter::Bump),
         Cb::Member(&a, &Counter::Other), false},
        {"same free function", Cb::Function(&FreeA), Cb::Function(&FreeA), true},
        {"other free function", Cb::Function(&FreeA), Cb::Function(&FreeB), false},
        {"copy of a lambda", lambda, lambda, true},
        {"two lambdas of the same text", Cb([] {}), Cb([] {}), false},
        {"empty and empty", Cb(), Cb(), true},
        {"empty and set", Cb(), lambda, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.left == c.right, c.equal) << c.what;
}

TEST(Callback, MemberCallReachesObject) {
    Counter counter;
    auto cb = engine::Callback<void()>::Member(&counter, &Counter::Bump, "Counter.Bump");
    cb();
    cb();
    EXPECT_EQ(counter.value, 2);
    EXPECT_EQ(cb.Name(), "Counter.Bump");
}

}  // namespace
