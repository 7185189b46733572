#include "assets/WWWFileLoad.h"

#include <thread>

#include "core/TesselDebug.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Routine.h"

namespace Tessel {
namespace {

engine::Routine LoadRoutine(std::string path, WWWFileLoad::LoadCallback callback) {
    WWWFileLoad::Request request = engine::WebRequest::Get(std::move(path));
    request->Send();
    co_await engine::WaitUntilDone{request};
    if (callback) {
        callback(request);
    }
}

}  // namespace

TESSEL_REGISTER_COMPONENT(WWWFileLoad, WWWFileLoad::kTypeName);

WWWFileLoad::Request WWWFileLoad::Load(const std::string& pPath) {
    Request request = engine::WebRequest::Get(pPath);
    request->Send();
    for (int test = 0; test < kMaxTests; ++test) {
        if (request->isDone()) {
            return request;
        }
        if (sleep_) {
            sleep_(kPollInterval);
        } else {
            std::this_thread::sleep_for(kPollInterval);
        }
    }
    TesselDebug::LogError("WWWFileLoad.Load time out--> " + pPath);
    return nullptr;
}

void WWWFileLoad::AsyncLoad(const std::string& pPath, LoadCallback pCallBack) {
    StartRoutine(LoadRoutine(pPath, std::move(pCallBack)));
}

}  // namespace Tessel
