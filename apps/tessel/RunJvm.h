#pragma once
// `tessel run --jvm CLASSPATH`: the platform SDK is the game's own Java classes (or a Java
// test double of them) in a Java VM this process starts, reached through the Java bridge
// on JNI, instead of the desktop simulator. A build without the bridge (TESSEL_JNI=OFF)
// says so in one line, exit status 2.

#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace tessel_tool {

struct JvmRunOptions {
    std::string classPath;             // empty: no VM, the simulator answers
    std::vector<std::string> options;  // --jvm-option, in order
};

// Adds --jvm and --jvm-option to the run command.
void AddJvmOptions(CLI::App* command, JvmRunOptions& options);

// Main thread, after the data directories are set. False when no --jvm was given;
// otherwise starts the VM and puts its classes behind the SDK's class name, with a scene
// object that closes the bridge when the application quits (later answers are dropped).
bool StartJvmSdk(const JvmRunOptions& options);

}  // namespace tessel_tool
