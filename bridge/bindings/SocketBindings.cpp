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
        .Params({"pMaxSize"})
        .Doc("A message buffer of that capacity, or over bytes given.")
        .Method<&ByteMsgArray::InitBytesArray>("InitBytesArray")
        .Params({"pBytes", "pLength"})
        .Doc("Copies the first pLength bytes in as the content, position at 0.")
        .Method<&ByteMsgArray::CreateFromSocketBuff>("CreateFromSocketBuff")
        .Params({"pBytes", "pSize"})
        .Doc(
            "Takes one message whose first two bytes hold its total length; false when they do not "
            "fit.")
        // Returns `bytes` with its start overwritten by the first Length bytes.
        .Method("CopyFromByteArray",
                [](const ByteMsgArray& self, Bytes bytes) {
                    int size = 0;
                    self.CopyFromByteArray(bytes, size);
                    return bytes;
                })
        .Params({"pBytes"})
        .Doc("The bytes given, their start overwritten by the content.")
        .Method<&ByteMsgArray::WriteBool>("WriteBool")
        .Params({"value"})
        .Doc("Writes a boolean (two bytes).")
        .Method<&ByteMsgArray::WriteByte>("WriteByte")
        .Params({"value"})
        .Doc("Writes one byte.")
        .Method(
            "WriteBytes",
            [](ByteMsgArray& self, const Bytes& bytes, int length, bool writeSize) {
                self.WriteBytes(bytes, length, writeSize);
            },
            [](ByteMsgArray& self, const ByteMsgArray& other, bool writeSize) {
                self.WriteBytes(other, writeSize);
            })
        .Params({"pBytes", "pLength", "pIsWriteSize"})
        .Doc(
            "Writes pLength bytes (or another buffer's content), after a 2-byte length when "
            "pIsWriteSize.")
        .Method<&ByteMsgArray::WriteDouble>("WriteDouble")
        .Params({"value"})
        .Doc("Writes an 8-byte float, little-endian.")
        .Method<&ByteMsgArray::WriteFloat>("WriteFloat")
        .Params({"value"})
        .Doc("Writes a 4-byte float, little-endian.")
        .Method<&ByteMsgArray::WriteInt>("WriteInt")
        .Params({"value"})
        .Doc("Writes a 32-bit integer, little-endian.")
        .Method<&ByteMsgArray::WriteUInt>("WriteUInt")
        .Params({"value"})
        .Doc("Writes an unsigned 32-bit integer, little-endian.")
        .Method<&ByteMsgArray::WriteShort>("WriteShort")
        .Params({"value"})
        .Doc("Writes a 16-bit integer, little-endian.")
        .Method<&ByteMsgArray::WriteUShort>("WriteUShort")
        .Params({"value"})
        .Doc("Writes an unsigned 16-bit integer, little-endian.")
        .Method("WriteString", [](ByteMsgArray& self,
                                  const PresentString& value) { self.WriteString(value.text); })
        .Params({"value"})
        .Doc("Writes a string after its 4-byte length.")
        .Method<&ByteMsgArray::ReadBoolean>("ReadBoolean")
        .Doc("Reads a boolean (two bytes).")
        .Method<&ByteMsgArray::ReadByte>("ReadByte")
        .Doc("Reads one byte.")
        .Method(
            "ReadBytes", [](ByteMsgArray& self, int count) { return self.ReadBytes(count); },
            [](ByteMsgArray& self) {
                return script::Owned<ByteMsgArray>{new ByteMsgArray(self.ReadBytes())};
            })
        .Params({"byteNum"})
        .Doc("Reads byteNum bytes, or a block written with its length as a new buffer.")
        .Method<&ByteMsgArray::ReadDouble>("ReadDouble")
        .Doc("Reads an 8-byte float.")
        .Method<&ByteMsgArray::ReadFloat>("ReadFloat")
        .Doc("Reads a 4-byte float.")
        .Method<&ByteMsgArray::ReadInt>("ReadInt")
        .Doc("Reads a 32-bit integer.")
        .Method<&ByteMsgArray::ReadUInt>("ReadUInt")
        .Doc("Reads an unsigned 32-bit integer.")
        .Method<&ByteMsgArray::ReadShort>("ReadShort")
        .Doc("Reads a 16-bit integer.")
        .Method<&ByteMsgArray::ReadUShort>("ReadUShort")
        .Doc("Reads an unsigned 16-bit integer.")
        .Method<&ByteMsgArray::ReadString>("ReadString")
        .Doc("Reads a string written with its 4-byte length.")
        .ReadOnly("Buff", [](const ByteMsgArray& self) { return self.Buff(); })
        .Doc("The whole storage as a string of bytes.")
        .ReadOnly<&ByteMsgArray::Length>("Length")
        .Doc("How many bytes the content holds.")
        .Property<&ByteMsgArray::Postion, &ByteMsgArray::SetPostion>("Postion")
        .Doc("Where the next read or write happens.");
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
        .Doc("An empty packet.")
        .Static("GetInstance", make)
        .Doc("A fresh empty packet.")
        .Method<&ByteMsgPacket::Serialize>("Serialize")
        .Doc("The packet's bytes as sent: header, then data.")
        .Method<&ByteMsgPacket::parseHead>("parseHead")
        .Params({"head"})
        .Doc("Reads the six header fields from the first 16 bytes.")
        .Method("SetSendData",
                [](ByteMsgPacket& self, Bytes data) { self.SetSendData(std::move(data)); })
        .Params({"data"})
        .Doc("Sets the packet's data.")
        .ReadOnly<&ByteMsgPacket::Size>("Size")
        .Doc("The size field of the header.")
        .Property<&ByteMsgPacket::Oid, &ByteMsgPacket::SetOid>("Oid")
        .Doc("The header's oid field.")
        .Property<&ByteMsgPacket::Eid, &ByteMsgPacket::SetEid>("Eid")
        .Doc("The header's eid field.")
        .Property<&ByteMsgPacket::Type, &ByteMsgPacket::SetType>("Type")
        .Doc("The message type of the header.")
        .Property<&ByteMsgPacket::Ttl, &ByteMsgPacket::SetTtl>("Ttl")
        .Doc("The header's ttl field.")
        .Property<&ByteMsgPacket::Flag, &ByteMsgPacket::SetFlag>("Flag")
        .Doc("The header's flag field.")
        .Property(
            "Buffer", [](const ByteMsgPacket& self) { return self.Buffer(); },
            [](ByteMsgPacket& self, Bytes value) { self.SetBuffer(std::move(value)); })
        .Doc("The packet's data.");
    AddSetting<ByteMsgPacket::RECEIVE_HEADER_SIZE>(builder, "RECEIVE_HEADER_SIZE");
    AddSetting<ByteMsgPacket::SEND_HEADER_SIZE>(builder, "SEND_HEADER_SIZE");
    AddSetting<ByteMsgPacket::MAX_RECV_SIZE>(builder, "MAX_RECV_SIZE");
}

// A received packet as a script-owned one (the framework does not use it afterwards).
script::Owned<ByteMsgPacket> ForScript(const std::shared_ptr<IMsgPacket>& packet) {
    // The cast gives null both for a packet of another type and for an empty pointer, so the one
    // check below covers the two cases.
    auto* bytePacket = dynamic_cast<ByteMsgPacket*>(packet.get());
    if (bytePacket == nullptr)
        throw std::logic_error("only a ByteMsgPacket can be handed to a script");
    // Moves the content out instead of copying it. The shared packet lives on in a moved-from
    // state, so no other holder of it may rely on its fields or buffer after this call.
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
        .Params({"socketType", {"msgHandler", {"packet: Tessel.ByteMsgPacket"}}})
        .Doc(
            "A client of the binary channel; msgHandler gets every received packet on the main "
            "thread.")
        .Method<&SocketClient::Connect>("Connect")
        .Params({"pHost", "pPort"})
        .Doc(
            "Connects to an IP address and port in the background; the connect callback tells how "
            "it went.")
        .Method<&SocketClient::DisConnect>("DisConnect")
        .Doc("Closes the connection.")
        .Method<&SocketClient::Destroy>("Destroy")
        .Doc("Closes the connection and stops the client's workers.")
        .Method("SendMsg",
                [](SocketClient& self, const ByteMsgPacket& packet) {
                    return self.SendMsg(std::make_shared<ByteMsgPacket>(packet));
                })
        .Params({"packet"})
        .Doc("Queues a packet for sending; false when the send queue is full.")
        .Method<&SocketClient::Update>("Update")
        .Doc("Delivers received packets; call it once per frame.")
        // The table is optional: a plain function is called without one.
        .Method(
            "SetConnectCallback",
            [](SocketClient& self, script::LuaFunction function, script::LuaTable table) {
                self.SetConnectCallback(std::move(function), std::move(table));
            },
            [](SocketClient& self, script::LuaFunction function) {
                self.SetConnectCallback(std::move(function), script::LuaTable());
            })
        .Params({{"fn", {"self: table?", "socketType: integer", "success: boolean"}}, "table"})
        .Doc("Calls fn (with table first) when a connect succeeds or fails.")
        .Method(
            "SetDisConnectCallback",
            [](SocketClient& self, script::LuaFunction function, script::LuaTable table) {
                self.SetDisConnectCallback(std::move(function), std::move(table));
            },
            [](SocketClient& self, script::LuaFunction function) {
                self.SetDisConnectCallback(std::move(function), script::LuaTable());
            })
        .Params({{"fn", {"self: table?", "socketType: integer"}}, "table"})
        .Doc("Calls fn (with table first) when the connection closes.")
        .Method<&SocketClient::GetClientType>("GetClientType")
        .Doc("The socketType given to New.")
        .ReadOnly<&SocketClient::IsConnected>("IsConnected")
        .Doc("Whether the client is connected.")
        .ReadOnly("Status",
                  [](const SocketClient& self) { return static_cast<int>(self.Status()); })
        .Doc("Tessel.SocketStatus: DIS_CONNECT, CONNECTED or CONNECTING.")
        .Field<&SocketClient::Version>("Version")
        .Doc("The attempt number; each connect attempt that makes a socket raises it.")
        .Field<&SocketClient::monitorWait>("monitorWait")
        .Doc("Seconds a connect may take before it counts as failed (10).");

    script::ClassBuilder<AsyncMsgSender> sender(state, "Tessel.AsyncMsgSender");
    sender
        .Factory([](SocketClient& client) {
            return script::Owned<AsyncMsgSender>{new AsyncMsgSender(client)};
        })
        .Params({"client"})
        .Doc("The sending worker of a client.")
        .Method("SendMsg",
                [](AsyncMsgSender& self, const ByteMsgPacket& packet) {
                    return self.SendMsg(std::make_shared<ByteMsgPacket>(packet));
                })
        .Params({"packet"})
        .Doc("Queues a packet; false when the queue is full.")
        .Method<&AsyncMsgSender::Update>("Update")
        .Doc("Does nothing (packets are written as they are queued).")
        .Method<&AsyncMsgSender::Close>("Close")
        .Doc("Stops the sender.")
        .Field<&AsyncMsgSender::Version>("Version");
    AddSetting<AsyncMsgSender::MAX_QUEUED_BYTES>(sender, "MAX_QUEUED_BYTES");
    AddSetting<AsyncMsgSender::MAX_QUEUED_PACKETS>(sender, "MAX_QUEUED_PACKETS");

    script::ClassBuilder<AsyncMsgReceiver> receiver(state, "Tessel.AsyncMsgReceiver");
    receiver
        .Factory([](SocketClient& client) {
            return script::Owned<AsyncMsgReceiver>{new AsyncMsgReceiver(client)};
        })
        .Params({"client"})
        .Doc("The receiving worker of a client.")
        .Method<&AsyncMsgReceiver::Update>("Update")
        .Doc("Delivers the received packets to the client's handler.")
        .Method<&AsyncMsgReceiver::Close>("Close")
        .Doc("Stops the receiver.")
        .Field<&AsyncMsgReceiver::Version>("Version");
    AddSetting<AsyncMsgReceiver::MAX_QUEUED_BYTES>(receiver, "MAX_QUEUED_BYTES");
    AddSetting<AsyncMsgReceiver::MAX_QUEUED_PACKETS>(receiver, "MAX_QUEUED_PACKETS");
}

void BindNetRetryManager(script::LuaState& state) {
    script::ClassBuilder<NetRetryManager>(state, "Tessel.NetRetryManager")
        .StaticReadOnly("Instance", [] { return &NetRetryManager::Instance(); })
        .Doc("The retry manager of the game.")
        .Method<&NetRetryManager::AddOptionFailedTime>("AddOptionFailedTime")
        .Doc("Reports one failed operation (too many forbid retries for a while).")
        .ReadOnly<&NetRetryManager::CanRetry>("CanRetry")
        .Doc("Whether retrying is allowed now.")
        .ReadOnly<&NetRetryManager::ErrorTip>("ErrorTip")
        .Doc("The text telling how long to wait.")
        .Method<&NetRetryManager::Reset>("Reset")
        .Doc("Forgets the failures and ends the wait.")
        .Method<&NetRetryManager::Dispose>("Dispose");
}

}  // namespace

// The one function here with external linkage; the binders it calls sit in the unnamed namespace.
// A new socket class needs its binder called from here to reach scripts.
void BindSocket(script::LuaState& state) {
    BindByteMsgArray(state);
    BindByteMsgPacket(state);
    BindSocketClient(state);
    BindNetRetryManager(state);
}

}  // namespace Tessel::bindings
