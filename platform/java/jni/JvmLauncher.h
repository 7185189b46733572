#pragma once
// Starts a Java VM inside this process (a desktop run against Java classes; on a phone
// the VM is already there and JniVm::OnLoad keeps it). The VM comes from libjvm.so,
// opened when it is needed: $JAVA_HOME/lib/server/libjvm.so when JAVA_HOME is set, else
// the one the build found. One VM per process, and it is never shut down (Java threads
// the classes started may still run; the process exit ends them).
//
// The VM's options: the class path is the bridge's own jar followed by `classPath`;
// "-Xrs" keeps the process's signal handlers (Ctrl-C stays the host's); `options` follow,
// as on a java command line ("-Xmx256m", "-Xcheck:jni", "-Dname=value").

#include <jni.h>

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

namespace java::jni {

struct JvmOptions {
    std::string classPath;             // ':'-separated directories and jars
    std::vector<std::string> options;  // further VM options
    // Where the VM writes its own messages (warnings, -Xcheck:jni reports); null: stderr.
    jint(JNICALL* vfprintf)(FILE* stream, const char* format, va_list args) = nullptr;
};

// Creates the VM, keeps it (JniVm) and installs the bridge on it (JniBridge). Throws
// JavaException naming what failed: no libjvm, a VM already running, options the VM
// refuses, the bridge's jar missing.
void StartJvm(const JvmOptions& options);

// The bridge's own jar, as built.
const char* BridgeJarPath();

}  // namespace java::jni
