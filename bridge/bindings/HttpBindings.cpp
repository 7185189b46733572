// The HTTP client's classes: Tessel.ConnectionType, Tessel.Request, Tessel.SimpleWWW and
// Tessel.HttpController. Header tables are Lua tables of strings; bodies reach scripts
// as Tessel.ByteArray and errors as their message (a Lua string).

#include <lua.hpp>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge/bindings/Registrations.h"
#include "bridge/bindings/SharedObjects.h"
#include "bytes/ByteArray.h"
#include "net/http/HttpController.h"
#include "net/http/Request.h"
#include "net/http/SimpleWWW.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/script/Binding.h"
#include "platform/script/Delegates.h"

namespace Tessel::bindings {
namespace {

using Bytes = std::vector<uint8_t>;
using RequestPtr = std::shared_ptr<Request>;
using Type = SimpleWWW::ConnectionType;
using Finish = HttpController::FinishCallback;
using Progress = SimpleWWW::ProgressCallback;
using Error = SimpleWWW::ErrorCallback;
using Action = SimpleWWW::Action;

// Turns a script's optional number into the enum. Nil means Continued_Connect, and a number that
// matches neither value throws, so an out-of-range integer is never cast to the enum.
Type TypeOf(std::optional<int> value) {
    // The test for a missing value must stay on the left: it keeps the dereference on the right
    // from running on an empty optional.
    if (!value || *value == static_cast<int>(Type::Continued_Connect))
        return Type::Continued_Connect;
    if (*value == static_cast<int>(Type::Short_Connect))
        return Type::Short_Connect;
    throw std::invalid_argument("not a Tessel.ConnectionType: " + std::to_string(*value));
}

// A Lua table of strings as a header table (null for nil); other keys or values are
// refused.
Request::HeaderTable HeadersOf(const script::LuaTable& table) {
    // Without a table the result is null, and WriteBack later recognises that and has nothing to
    // do.
    if (table.empty())
        return nullptr;
    lua_State* L = table.mainState();
    auto headers = std::make_shared<Request::HeaderMap>();
    // The table pushed next is never popped by hand, and a throw inside the loop leaves a key and
    // a value on the stack as well. The guard puts the stack back in each case.
    script::detail::StackGuard guard(L);
    table.Push(L);
    // An absolute index is needed, as the keys and values pushed during the loop would shift one
    // counted from the top.
    const int index = lua_gettop(L);
    lua_pushnil(L);
    while (lua_next(L, index) != 0) {
        // Checks the exact type before any conversion. lua_tostring turns a number into a string
        // in place, and doing that to a key would confuse lua_next. A table like {"a"} is refused
        // here, because its key is the number 1.
        if (lua_type(L, -2) != LUA_TSTRING || lua_type(L, -1) != LUA_TSTRING)
            throw std::invalid_argument("header tables hold strings only");
        (*headers)[lua_tostring(L, -2)] = lua_tostring(L, -1);
        // Removes the value but leaves the key, from which lua_next continues.
        lua_pop(L, 1);
    }
    return headers;
}

// Entries the framework added to a converted table ("Host") go back into the script's.
void WriteBack(const script::LuaTable& table, const Request::HeaderTable& headers) {
    // Carries additions and changed values back, but not removals: an entry missing from the
    // header map stays in the script's table.
    if (table.empty() || !headers)
        return;
    // Writes only what differs. If a script passed {A = "1"} and "Host" was added, A compares
    // equal and is skipped, while Host reads as empty, differs and is set.
    for (const auto& [name, value] : *headers)
        if (table.Get<std::optional<std::string>>(name) != value)
            table.Set(name, value);
}

// Adapts a script's callback, which takes a ByteArray, to the raw bytes that SimpleWWW delivers.
SimpleWWW::BytesCallback AsBytes(Finish onBytes) {
    // An empty callback must stay empty. Wrapped in the lambda below it would look set and then
    // fail when called.
    if (!onBytes)
        return {};
    // Captures the callback by value, since it may be called after this function and its caller
    // have returned.
    return [onBytes](Request::Bytes bytes) { onBytes(ByteArray(std::move(bytes))); };
}

void BindRequest(script::LuaState& state) {
    script::ClassBuilder<Request>(state, "Tessel.Request")
        .Factory(
            [](const std::string& method, const std::string& url) {
                return std::make_shared<Request>(method, url, nullptr);
            },
            [](const std::string& method, const std::string& url, script::LuaTable headers) {
                return std::make_shared<Request>(method, url, HeadersOf(headers));
            })
        .Params({"method", "url", "headers"})
        .Doc("A web request of method (\"GET\" or \"POST\") to url.")
        .StaticProperty(
            "HTTP_GET_METHOD", [] { return Request::HTTP_GET_METHOD; },
            [](const std::string& value) { Request::HTTP_GET_METHOD = value; })
        .StaticProperty(
            "HTTP_POST_METHOD", [] { return Request::HTTP_POST_METHOD; },
            [](const std::string& value) { Request::HTTP_POST_METHOD = value; })
        .StaticProperty(
            "MAX_BODY_SIZE", [] { return Request::MAX_BODY_SIZE; },
            [](std::size_t value) { Request::MAX_BODY_SIZE = value; })
        .Field<&Request::progress>("progress")
        .Property(
            "exception", [](const Request& self) { return self.exception(); },
            [](Request& self, std::optional<std::string> error) {
                self.SetException(std::move(error));
            })
        .Doc("The error text, or nil.")
        .Field<&Request::isAppQuit>("isAppQuit")
        .Field<&Request::maxBodySize>("maxBodySize")
        .ReadOnly<&Request::requestURL>("requestURL")
        .Doc("The request's URL.")
        .ReadOnly<&Request::Headers>("Headers")
        .Doc("The response headers, or nil before an answer.")
        .ReadOnly<&Request::isDone>("isDone")
        .Doc("Whether the request has finished.")
        .Property(
            "bytes",
            [](const Request& self) -> std::optional<ByteArray> {
                if (!self.bytes())
                    return std::nullopt;
                return ByteArray(self.bytes());
            },
            [](Request& self, const Bytes& bytes) {
                self.SetBytes(std::make_shared<Bytes>(bytes));
            })
        .Doc("The body received, or nil.")
        .Method<&Request::Uncompress>("Uncompress")
        .Method<&Request::Receive>("Receive")
        .Params({"UnCompress"})
        .Doc("Does nothing (the transport receives the body).")
        .Method<&Request::ReceiveFragments>("ReceiveFragments")
        .Params({"fragment", "lenLimit"})
        .Doc("Does nothing (the transport receives the body).")
        .Method<&Request::Send>("Send")
        .Params({"data"})
        .Doc("Does nothing (SimpleWWW.Send sends a body).");
    script::MakeShared<Request>(state);
}

void Receive(SimpleWWW& self, RequestPtr request, Finish onBytes, Progress onProgress,
             Error onError, std::optional<bool> uncompress, std::optional<int> type) {
    self.Receive(std::move(request), AsBytes(std::move(onBytes)), std::move(onProgress),
                 std::move(onError), uncompress.value_or(false), TypeOf(type));
}
// Receive with its trailing parameters left out.
void ReceiveBytes(SimpleWWW& self, RequestPtr request, Finish onBytes) {
    Receive(self, std::move(request), std::move(onBytes), {}, {}, {}, {});
}
void ReceiveWithProgress(SimpleWWW& self, RequestPtr request, Finish onBytes, Progress onProgress) {
    Receive(self, std::move(request), std::move(onBytes), std::move(onProgress), {}, {}, {});
}
void ReceiveWithError(SimpleWWW& self, RequestPtr request, Finish onBytes, Progress onProgress,
                      Error onError) {
    Receive(self, std::move(request), std::move(onBytes), std::move(onProgress), std::move(onError),
            {}, {});
}
void ReceiveUncompressed(SimpleWWW& self, RequestPtr request, Finish onBytes, Progress onProgress,
                         Error onError, std::optional<bool> uncompress) {
    Receive(self, std::move(request), std::move(onBytes), std::move(onProgress), std::move(onError),
            uncompress, {});
}

void BindSimpleWWW(script::LuaState& state) {
    engine::ComponentRegistry::Register<SimpleWWW>(SimpleWWW::kTypeName);
    script::ClassBuilder<SimpleWWW>(state, SimpleWWW::kTypeName)
        .Base<engine::Component>()
        .Method<&ReceiveBytes, &ReceiveWithProgress, &ReceiveWithError, &ReceiveUncompressed,
                &Receive>("Receive")
        .Params({"request", "downLoadFinishCallBack", "progressCallBack", "errorCallBack",
                 "isNeedUncompress", "type"})
        .Doc("Downloads request's body and calls the callbacks with it, its progress or the error.")
        .Method(
            "Send",
            [](SimpleWWW& self, RequestPtr request, const Bytes& data) {
                self.Send(std::move(request), data, {}, {});
            },
            [](SimpleWWW& self, RequestPtr request, const Bytes& data, Action action) {
                self.Send(std::move(request), data, std::move(action), {});
            },
            [](SimpleWWW& self, RequestPtr request, const Bytes& data, Action action,
               Error onError) {
                self.Send(std::move(request), data, std::move(action), std::move(onError));
            })
        .Params({"request", "url", "uploadFinishCallBack", "errorCallBack"})
        .Doc("Uploads data with the request and calls the callbacks when done or failed.")
        .Method<&SimpleWWW::OnQuit>("OnQuit")
        .Params({"callback"})
        .Doc("Calls callback when the transport closes.")
        .Method<&SimpleWWW::AddRequstList>("AddRequstList")
        .Params({"request"})
        .Method<&SimpleWWW::ClearRequstList>("ClearRequstList")
        .Params({"index"});
}

// The controller's downloads with the trailing parameters optional, as scripts call them.
struct DownloadArgs {
    // The order of these members is part of the contract: AddDownloadOverloads fills them by
    // position. Members it leaves out become empty callbacks, unset optionals and an empty table.
    Finish onFinish;
    Progress onProgress;
    Error onError;
    std::optional<bool> uncompress;
    // Kept as the script's plain number until WithHeaders passes it through TypeOf.
    std::optional<int> type;
    // Kept as the Lua table and not converted early, because WriteBack needs the script's own
    // table afterwards.
    script::LuaTable headers;
};

// Wraps one controller call: it converts the headers, fills in the defaults, runs the call and
// then updates the script's table. The return type follows the call, so it serves both the bool
// and the void downloads.
template <class Call>
auto WithHeaders(const DownloadArgs& args, Call call) {
    Request::HeaderTable headers = HeadersOf(args.headers);
    // Writing back in a destructor covers both a normal return and an exception, and lets the
    // call's result be returned directly. It holds references, so headers must be declared before
    // it and thus be destroyed after it.
    struct WriteBackOnExit {
        const DownloadArgs& args;
        const Request::HeaderTable& headers;
        ~WriteBackOnExit() { WriteBack(args.headers, headers); }
    } writeBack{args, headers};
    // The call receives a copy of the shared pointer but the same map, which is how added entries
    // become visible to WriteBack. Entries added after the call has returned are no longer carried
    // over.
    return call(args.onFinish, args.onProgress, args.onError, args.uncompress.value_or(false),
                TypeOf(args.type), headers);
}

// The pack stands for the six values WithHeaders passes, in its order: three callbacks, the
// decompression flag, the connection type and the headers.
bool DownLoad(HttpController& self, const std::string& uri, const DownloadArgs& args) {
    return WithHeaders(args, [&](auto... pass) { return self.DownLoad(uri, pass...); });
}
void RequestWithUrl(HttpController& self, const std::string& uri, const DownloadArgs& args) {
    WithHeaders(args, [&](auto... pass) { self.RequestWithUrl(uri, pass...); });
}
// The three leading strings have the same type, so exchanging ip and host would compile without
// complaint; keep their order equal to the controller's.
void RequestWithIpAndHost(HttpController& self, const std::string& uri, const std::string& ip,
                          const std::string& host, const DownloadArgs& args) {
    WithHeaders(args, [&](auto... pass) { self.RequestWithIpAndHost(uri, ip, host, pass...); });
}

// Adds the overloads of one download method: its leading parameters, then the finish
// callback and the optional rest.
template <auto f, class... Lead, class Builder>
void AddDownloadOverloads(Builder& builder, const std::string& name) {
    using Self = HttpController&;
    builder.Method(
        name, [](Self self, Lead... lead, Finish a) { return f(self, lead..., {a}); },
        [](Self self, Lead... lead, Finish a, Progress b) {
            return f(self, lead..., {a, b});
        },
        [](Self self, Lead... lead, Finish a, Progress b, Error c) {
            return f(self, lead..., {a, b, c});
        },
        [](Self self, Lead... lead, Finish a, Progress b, Error c, std::optional<bool> d) {
            return f(self, lead..., {a, b, c, d});
        },
        [](Self self, Lead... lead, Finish a, Progress b, Error c, std::optional<bool> d,
           std::optional<int> e) {
            return f(self, lead..., {a, b, c, d, e});
        },
        [](Self self, Lead... lead, Finish a, Progress b, Error c, std::optional<bool> d,
           std::optional<int> e, script::LuaTable g) {
            return f(self, lead..., {a, b, c, d, e, g});
        });
}

void BindHttpController(script::LuaState& state) {
    script::ClassBuilder<HttpController> builder(state, "Tessel.HttpController");
    builder.StaticReadOnly("Instance", [] { return &HttpController::Instance(); })
        .Doc("The HTTP controller of the game.")
        .Method<&HttpController::Setup>("Setup")
        .Doc("Starts the HTTP transport; call once before the other functions.")
        .Method(
            "UpLoad",
            [](HttpController& self, const std::string& url, const Bytes& data) {
                return self.UpLoad(url, data);
            },
            [](HttpController& self, const std::string& url, const Bytes& data, Action done) {
                return self.UpLoad(url, data, std::move(done));
            },
            [](HttpController& self, const std::string& url, const Bytes& data, Action done,
               Error onError) {
                return self.UpLoad(url, data, std::move(done), std::move(onError));
            })
        .Params({"url", "dataString", "uploadFinishCallBack", "errorCallBack"})
        .Doc("POSTs the bytes to url; false before Setup.");
    AddDownloadOverloads<&DownLoad, const std::string&>(builder, "DownLoad");
    builder
        .Params({"uri", "downLoadFinishCallBack", "progressCallBack", "errorCallBack",
                 "isNeedUncompress", "type", "headers"})
        .Doc(
            "Downloads uri (with HTTP-DNS and retries) and calls the callbacks; false before "
            "Setup.");
    AddDownloadOverloads<&RequestWithUrl, const std::string&>(builder, "RequestWithUrl");
    builder
        .Params({"uri", "downLoadFinishCallBack", "progressCallBack", "errorCallBack",
                 "isNeedUncompress", "type", "headers"})
        .Doc("Downloads the URL as given and calls the callbacks.");
    AddDownloadOverloads<&RequestWithIpAndHost, const std::string&, const std::string&,
                         const std::string&>(builder, "RequestWithIpAndHost");
    builder
        .Params({"uri", "ip", "host", "downLoadFinishCallBack", "progressCallBack", "errorCallBack",
                 "isNeedUncompress", "type", "headers"})
        .Doc("Downloads from ip with a Host header of host and calls the callbacks.");
}

}  // namespace

void BindHttp(script::LuaState& state) {
    script::NameCallbackParams<void(ByteArray)>(state, {"bytes"});
    script::NameCallbackParams<void(Bytes)>(state, {"bytes"});
    script::NameCallbackParams<void(float)>(state, {"progress"});
    script::NameCallbackParams<void(std::string)>(state, {"error"});
    script::NameCallbackParams<void(Bytes, bool)>(state, {"fragment", "isLast"});
    script::EnumBuilder<Type>(state, "Tessel.ConnectionType")
        .Value("Continued_Connect", Type::Continued_Connect)
        .Value("Short_Connect", Type::Short_Connect);
    BindRequest(state);
    BindSimpleWWW(state);
    BindHttpController(state);
}

}  // namespace Tessel::bindings
