// The game's shared library in the phone test: the bridge's JNI_OnLoad (linked in from
// the bridge) keeps the VM that loads it, and the check below uses the SDK through the
// facade's calls from a thread the VM did not start.

#include <jni.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/java/JavaClass.h"
#include "platform/java/JavaProxy.h"
#include "platform/java/jni/JniVm.h"

namespace {

class TextListener final : public java::Proxy {
  public:
    TextListener() : java::Proxy("tessel.phone.Sdk$Listener") {
        Implement<std::string>("onText", [this](std::string text) { received = std::move(text); });
    }
    std::string received;
};

std::string AskFromNativeThread() {
    std::string outcome;
    std::thread native([&outcome] {
        try {
            auto listener = std::make_shared<TextListener>();
            const bool answered =
                java::JavaClass::ForName("tessel.phone.Sdk")
                    .CallStaticBoolean("ask", {std::string("\xC3\xA9\xF0\x9F\x98\x80"),
                                               std::int32_t{7}, listener});
            const std::string expected =
                "\xC3\xA9\xF0\x9F\x98\x80"
                "7 on tessel-native";
            outcome = answered && listener->received == expected
                          ? "ok"
                          : "the SDK answered \"" + listener->received + "\"";
        } catch (const java::JavaException& error) {
            outcome = error.what();
        }
    });
    native.join();
    return outcome;
}

}  // namespace

extern "C" JNIEXPORT jstring JNICALL Java_tessel_phone_App_check(JNIEnv* env, jclass) {
    return java::jni::NewJavaString(env, AskFromNativeThread());
}
