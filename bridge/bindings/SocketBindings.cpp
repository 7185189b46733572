// Socket networking for scripts: the message buffer, packets, the client and its workers,
// the status enumeration and the request throttle. Byte arrays cross as Lua strings.
// Packets are copied at the boundary: a script's packet handed to SendMsg stays the
// script's, and a received packet becomes a script-owned one before the handler sees it.

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "bridge/bindings/Registrations.h"
#include "net/socket/AsyncMsgReceiver.h"
#include "net/socket/AsyncMsgSender.h"
#include "net/socket/ByteMsgArray.h"
#include "net/socket/ByteMsgPacket.h"
#include "net/socket/NetRetryManager.h"
#include "net/socket/SocketClient.h"
#include "platform/script/Binding.h"

namespace Tessel::bindings {

// A string argument that must be given: nil is refused, where a plain std::string
// parameter reads it as "".
struct PresentString {
    std::string text;
};

}  // namespace Tessel::bindings

template <>
struct script::Stack<Tessel::bindings::PresentString> {
    static constexpr const char* kLuaType = "string";
    static bool TryGet(lua_State* L, int index, Tessel::bindings::PresentString& out, bool strict) {
        return !lua_isnoneornil(L, index) && Stack<std::string>::TryGet(L, index, out.text, strict);
    }
};

namespace Tessel::bindings {
namespace {

using Bytes = ByteMsgArray::Bytes;

void BindByteMsgArray(script::LuaState& state) {
    script::ClassBuilder<ByteMsgArray>(state, "Tessel.ByteMsgArray")
        .Factory([](int maxSize) { return script::Owned<ByteMsgArray>{new ByteMsgArray(maxSize)}; },
                 [](const Bytes& bytes) {
                     return script::Owned<ByteMsgArray>{
                         new ByteMsgArray(std::make_shared<Bytes>(bytes))};
                 })
        .Method("InitBytesArray", &ByteMsgArray::InitBytesArray)
        .Params({"pBytes", "pLength"})
        .Method("CreateFromSocketBuff", &ByteMsgArray::CreateFromSocketBuff)
        .Params({"pBytes", "pSize"})
        // Returns `bytes` with its start overwritten by the first Length bytes.
        .Method("CopyFromByteArray",
                [](const ByteMsgArray& self, Bytes bytes) {
                    int size = 0;
                    self.CopyFromByteArray(bytes, size);
                    return bytes;
                })
        .Params({"pBytes"})
        .Method("WriteBool", &ByteMsgArray::WriteBool)
        .Params({"value"})
        .Method("WriteByte", &ByteMsgArray::WriteByte)
        .Params({"value"})
        .Method(
            "WriteBytes",
            [](ByteMsgArray& self, const Bytes& bytes, int length, bool writeSize) {
                self.WriteBytes(bytes, length, writeSize);
            },
            [](ByteMsgArray& self, const ByteMsgArray& other, bool writeSize) {
                self.WriteBytes(other, writeSize);
            })
        .Params({"pBytes", "pLength", "pIsWriteSize"})
        .Method("WriteDouble", &ByteMsgArray::WriteDouble)
        .Params({"value"})
        .Method("WriteFloat", &ByteMsgArray::WriteFloat)
        .Params({"value"})
        .Method("WriteInt", &ByteMsgArray::WriteInt)
        .Params({"value"})
        .Method("WriteUInt", &ByteMsgArray::WriteUInt)
        .Params({"value"})
        .Method("WriteShort", &ByteMsgArray::WriteShort)
        .Params({"value"})
        .Method("WriteUShort", &ByteMsgArray::WriteUShort)
        .Params({"value"})
        .Method("WriteString", [](ByteMsgArray& self,
                                  const PresentString& value) { self.WriteString(value.text); })
        .Params({"value"})
        .Method("ReadBoolean", &ByteMsgArray::ReadBoolean)
        .Method("ReadByte", &ByteMsgArray::ReadByte)
        .Method(
            "ReadBytes", [](ByteMsgArray& self, int count) { return self.ReadBytes(count); },
            [](ByteMsgArray& self) {
                return script::Owned<ByteMsgArray>{new ByteMsgArray(self.ReadBytes())};
            })
        .Params({"byteNum"})
        .Method("ReadDouble", &ByteMsgArray::ReadDouble)
        .Method("ReadFloat", &ByteMsgArray::ReadFloat)
        .Method("ReadInt", &ByteMsgArray::ReadInt)
        .Method("ReadUInt", &ByteMsgArray::ReadUInt)
        .Method("ReadShort", &ByteMsgArray::ReadShort)
        .Method("ReadUShort", &ByteMsgArray::ReadUShort)
        .Method("ReadString", &ByteMsgArray::ReadString)
        .ReadOnly("Buff", [](const ByteMsgArray& self) { return self.Buff(); })
        .ReadOnly("Length", &ByteMsgArray::Length)
        .Property("Postion", &ByteMsgArray::Postion, &ByteMsgArray::SetPostion);
}

// A process-wide integer setting as a static property of the class.
template <std::atomic<int>& Setting, class T>
void AddSetting(script::ClassBuilder<T>& builder, const std::string& name) {
    builder.StaticProperty(
        name, [] { return Setting.load(); }, [](int value) { Setting.store(value); });
}

void BindByteMsgPacket(script::LuaState& state) {
    auto make = [] { return script::Owned<ByteMsgPacket>{new ByteMsgPacket()}; };
    script::ClassBuilder<ByteMsgPacket> builder(state, "Tessel.ByteMsgPacket");
    builder.Factory(make)
        .Static("GetInstance", make)
        .Method("Serialize", &ByteMsgPacket::Serialize)
        .Method("parseHead", &ByteMsgPacket::parseHead)
        .Params({"head"})
        .Method("SetSendData",
                [](ByteMsgPacket& self, Bytes data) { self.SetSendData(std::move(data)); })
        .Params({"data"})
        .ReadOnly("Size", &ByteMsgPacket::Size)
        .Property("Oid", &ByteMsgPacket::Oid, &ByteMsgPacket::SetOid)
        .Property("Eid", &ByteMsgPacket::Eid, &ByteMsgPacket::SetEid)
        .Property("Type", &ByteMsgPacket::Type, &ByteMsgPacket::SetType)
        .Property("Ttl", &ByteMsgPacket::Ttl, &ByteMsgPacket::SetTtl)
        .Property("Flag", &ByteMsgPacket::Flag, &ByteMsgPacket::SetFlag)
        .Property(
            "Buffer", [](const ByteMsgPacket& self) { return self.Buffer(); },
            [](ByteMsgPacket& self, Bytes value) { self.SetBuffer(std::move(value)); });
    AddSetting<ByteMsgPacket::RECEIVE_HEADER_SIZE>(builder, "RECEIVE_HEADER_SIZE");
    AddSetting<ByteMsgPacket::SEND_HEADER_SIZE>(builder, "SEND_HEADER_SIZE");
    AddSetting<ByteMsgPacket::MAX_RECV_SIZE>(builder, "MAX_RECV_SIZE");
}

// A received packet as a script-owned one (the framework does not use it afterwards).
script::Owned<ByteMsgPacket> ForScript(const std::shared_ptr<IMsgPacket>& packet) {
    auto* bytePacket = dynamic_cast<ByteMsgPacket*>(packet.get());
    if (bytePacket == nullptr)
        throw std::logic_error("only a ByteMsgPacket can be handed to a script");
    return {new ByteMsgPacket(std::move(*bytePacket))};
}

void BindSocketClient(script::LuaState& state) {
    script::EnumBuilder<SocketStatus>(state, "Tessel.SocketStatus")
        .Value("DIS_CONNECT", SocketStatus::DIS_CONNECT)
        .Value("CONNECTED", SocketStatus::CONNECTED)
        .Value("CONNECTING", SocketStatus::CONNECTING);

    script::ClassBuilder<SocketClient>(state, "Tessel.SocketClient")
        .Factory([](int socketType, script::LuaFunction handler) {
            MsgHandlerFn onPacket;
            if (!handler.empty())
                onPacket = [handler](const std::shared_ptr<IMsgPacket>& packet) {
                    handler.Call(ForScript(packet));
                };
            return script::Owned<SocketClient>{new SocketClient(socketType, std::move(onPacket))};
        })
        .Params({"socketType", "msgHandler"})
        .Method("Connect", &SocketClient::Connect)
        .Params({"pHost", "pPort"})
        .Method("DisConnect", &SocketClient::DisConnect)
        .Method("Destroy", &SocketClient::Destroy)
        .Method("SendMsg",
                [](SocketClient& self, const ByteMsgPacket& packet) {
                    return self.SendMsg(std::make_shared<ByteMsgPacket>(packet));
                })
        .Params({"packet"})
        .Method("Update", &SocketClient::Update)
        // The table is optional: a plain function is called without one.
        .Method(
            "SetConnectCallback",
            [](SocketClient& self, script::LuaFunction function, script::LuaTable table) {
                self.SetConnectCallback(std::move(function), std::move(table));
            },
            [](SocketClient& self, script::LuaFunction function) {
                self.SetConnectCallback(std::move(function), script::LuaTable());
            })
        .Params({"fn", "table"})
        .Method(
            "SetDisConnectCallback",
            [](SocketClient& self, script::LuaFunction function, script::LuaTable table) {
                self.SetDisConnectCallback(std::move(function), std::move(table));
            },
            [](SocketClient& self, script::LuaFunction function) {
                self.SetDisConnectCallback(std::move(function), script::LuaTable());
            })
        .Params({"fn", "table"})
        .Method("GetClientType", &SocketClient::GetClientType)
        .ReadOnly("IsConnected", &SocketClient::IsConnected)
        .ReadOnly("Status",
                  [](const SocketClient& self) { return static_cast<int>(self.Status()); })
        .Field("Version", &SocketClient::Version)
        .Field("monitorWait", &SocketClient::monitorWait);

    script::ClassBuilder<AsyncMsgSender> sender(state, "Tessel.AsyncMsgSender");
    sender
        .Factory([](SocketClient& client) {
            return script::Owned<AsyncMsgSender>{new AsyncMsgSender(client)};
        })
        .Method("SendMsg",
                [](AsyncMsgSender& self, const ByteMsgPacket& packet) {
                    return self.SendMsg(std::make_shared<ByteMsgPacket>(packet));
                })
        .Params({"packet"})
        .Method("Update", &AsyncMsgSender::Update)
        .Method("Close", &AsyncMsgSender::Close)
        .Field("Version", &AsyncMsgSender::Version);
    AddSetting<AsyncMsgSender::MAX_QUEUED_BYTES>(sender, "MAX_QUEUED_BYTES");
    AddSetting<AsyncMsgSender::MAX_QUEUED_PACKETS>(sender, "MAX_QUEUED_PACKETS");

    script::ClassBuilder<AsyncMsgReceiver> receiver(state, "Tessel.AsyncMsgReceiver");
    receiver
        .Factory([](SocketClient& client) {
            return script::Owned<AsyncMsgReceiver>{new AsyncMsgReceiver(client)};
        })
        .Method("Update", &AsyncMsgReceiver::Update)
        .Method("Close", &AsyncMsgReceiver::Close)
        .Field("Version", &AsyncMsgReceiver::Version);
    AddSetting<AsyncMsgReceiver::MAX_QUEUED_BYTES>(receiver, "MAX_QUEUED_BYTES");
    AddSetting<AsyncMsgReceiver::MAX_QUEUED_PACKETS>(receiver, "MAX_QUEUED_PACKETS");
}

void BindNetRetryManager(script::LuaState& state) {
    script::ClassBuilder<NetRetryManager>(state, "Tessel.NetRetryManager")
        .StaticReadOnly("Instance", [] { return &NetRetryManager::Instance(); })
        .Method("AddOptionFailedTime", &NetRetryManager::AddOptionFailedTime)
        .ReadOnly("CanRetry", &NetRetryManager::CanRetry)
        .ReadOnly("ErrorTip", &NetRetryManager::ErrorTip)
        .Method("Reset", &NetRetryManager::Reset)
        .Method("Dispose", &NetRetryManager::Dispose);
}

}  // namespace

void BindSocket(script::LuaState& state) {
    BindByteMsgArray(state);
    BindByteMsgPacket(state);
    BindSocketClient(state);
    BindNetRetryManager(state);
}

}  // namespace Tessel::bindings
