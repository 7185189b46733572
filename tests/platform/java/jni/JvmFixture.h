#pragma once
// One Java VM for the whole test program (a process can create only one), started with
// -Xcheck:jni and the test classes on its class path. What the VM itself prints is kept:
// at the end of the program it must hold no warning, so every JNI misuse the VM's checks
// see (a local reference table past its capacity, a call with an exception pending, a
// wrong reference type) fails the program.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "platform/java/jni/JvmLauncher.h"

namespace java::jni::testing {

class VmOutput {
  public:
    static std::string Text() {
        std::lock_guard guard(Lock());
        return Buffer();
    }

    // The first line the VM wrote with `mark` in it ("" when none).
    static std::string FirstLineWith(const std::string& mark) {
        const std::string text = Text();
        const std::size_t at = text.find(mark);
        if (at == std::string::npos)
            return "";
        const std::size_t start = text.rfind('\n', at);
        const std::size_t from = start == std::string::npos ? 0 : start + 1;
        return text.substr(from, text.find('\n', at) - from);
    }

    static jint JNICALL Capture(FILE*, const char* format, va_list args) {
        char line[4096];
        const int length = std::vsnprintf(line, sizeof line, format, args);
        std::fputs(line, stderr);
        std::lock_guard guard(Lock());
        Buffer() += line;
        return length;
    }

  private:
    static std::mutex& Lock() {
        static auto* lock = new std::mutex;
        return *lock;
    }
    static std::string& Buffer() {
        static auto* buffer = new std::string;
        return *buffer;
    }
};

class JvmEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        StartJvm({TESSEL_JNI_TEST_CLASSES, {"-Xcheck:jni", "-Xmx64m"}, &VmOutput::Capture});
    }
    void TearDown() override {
        EXPECT_EQ(VmOutput::FirstLineWith("WARNING"), "")
            << "the VM's JNI checks reported misuse (its output is above)";
    }
};

}  // namespace java::jni::testing
