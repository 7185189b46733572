#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/script/Errors.h"
#include "platform/script/LuaState.h"
#include "platform/script/NativeModules.h"
#include "tests/platform/script/ScriptTestSupport.h"

namespace script {
namespace {

using testing::InstalledLoader;

// A sproto message written slot by slot, in tag order: what the tests compare against
// and how they make schema binaries.
class Message {
  public:
    Message& Int(int tag, int64_t v) {
        if (v >= 0 && v <= 0x7ffe)
            return Slot(tag, static_cast<uint16_t>((v + 1) * 2));
        std::string bytes;
        const int width = v >= INT32_MIN && v <= INT32_MAX ? 4 : 8;
        for (int i = 0; i < width; ++i)
            bytes.push_back(static_cast<char>(static_cast<uint64_t>(v) >> (8 * i)));
        return Part(tag, bytes);
    }
    Message& Bool(int tag, bool v) { return Slot(tag, v ? 4 : 2); }
    Message& Part(int tag, const std::string& bytes) {
        Slot(tag, 0);
        AppendSize(parts_, bytes.size());
        parts_ += bytes;
        return *this;
    }
    Message& List(int tag, const std::vector<std::string>& items) {
        std::string bytes;
        for (const std::string& item : items) {
            AppendSize(bytes, item.size());
            bytes += item;
        }
        return Part(tag, bytes);
    }
    operator std::string() const {
        std::string out;
        Append16(out, header_.size());
        for (const uint16_t slot : header_)
            Append16(out, slot);
        return out + parts_;
    }

  private:
    static void Append16(std::string& out, size_t v) {
        out.push_back(static_cast<char>(v & 0xff));
        out.push_back(static_cast<char>(v >> 8));
    }
    static void AppendSize(std::string& out, size_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<char>(v >> (8 * i)));
    }
    Message& Slot(int tag, uint16_t v) {
        if (tag - last_ > 1)
            header_.push_back(static_cast<uint16_t>(2 * (tag - last_ - 1) - 1));
        header_.push_back(v);
        last_ = tag;
        return *this;
    }
    std::vector<uint16_t> header_;
    std::string parts_;
    int last_ = -1;
};

enum Builtin { kInteger = 0, kBoolean = 1, kString = 2, kDouble = 3, kStruct = -1 };

// A field of a schema binary: builtin, or the index of a struct type.
std::string Field(const std::string& name, int tag, int builtin, int type = -1, bool array = false,
                  int key = -1, bool map = false) {
    Message field;
    field.Part(0, name);
    if (builtin != kStruct)
        field.Int(1, builtin);
    if (type >= 0)
        field.Int(2, type);
    field.Int(3, tag);
    if (array)
        field.Bool(4, true);
    if (key >= 0)
        field.Int(5, key);
    if (map)
        field.Bool(6, true);
    return field;
}

std::string Type(const std::string& name, const std::vector<std::string>& fields) {
    return Message().Part(0, name).List(1, fields);
}

std::string Protocol(const std::string& name, int tag, int request, int response,
                     bool confirm = false) {
    Message protocol;
    protocol.Part(0, name).Int(1, tag);
    if (request >= 0)
        protocol.Int(2, request);
    if (response >= 0)
        protocol.Int(3, response);
    if (confirm)
        protocol.Bool(4, true);
    return protocol;
}

// Types by index: 0 package, 1 Person, 2 Data, 3 Pair, 4 Book, 5 ping.request.
std::string Schema() {
    const std::vector<std::string> types = {
        Type("package",
             {Field("type", 0, kInteger), Field("session", 1, kInteger), Field("ud", 2, kString)}),
        Type("Person", {Field("name", 0, kString), Field("age", 1, kInteger),
                        Field("marital", 2, kBoolean), Field("children", 3, kStruct, 1, true)}),
        Type("Data", {Field("numbers", 0, kInteger, -1, true),
                      Field("bools", 1, kBoolean, -1, true), Field("number", 2, kInteger),
                      Field("bignumber", 3, kInteger), Field("double", 4, kDouble),
                      Field("doubles", 5, kDouble, -1, true), Field("fpn", 6, kInteger, 100),
                      Field("raw", 7, kString, 1), Field("names", 8, kString, -1, true)}),
        Type("Pair", {Field("key", 0, kString), Field("value", 1, kInteger)}),
        Type("Book", {Field("people", 0, kStruct, 1, true, 0),
                      Field("pairs", 1, kStruct, 3, true, -1, true), Field("title", 5, kString)}),
        Type("ping.request", {Field("what", 0, kString)}),
    };
    const std::vector<std::string> protocols = {
        Protocol("foobar", 1, 1, 1),
        Protocol("ping", 2, 5, -1, true),
        Protocol("bye", 3, -1, -1),
    };
    return Message().List(0, types).List(1, protocols);
}

class SprotoTest : public ::testing::Test {
  protected:
    InstalledLoader installed;
    LuaState state;

    void SetUp() override {
        state.OpenModule(luaopen_sproto_core);
        state.SetTop(0);
        SetString("schema", Schema());
        Run(R"(core = require 'sproto.core'
            sp = assert(core.newproto(schema))
            function T(name) return assert(core.querytype(sp, name), name) end
            function hex(s) return (s:gsub('.', function(c) return string.format('%02X ', c:byte()) end)) end)");
    }
    void Run(const std::string& source) { state.DoString(source); }
    void SetString(const char* name, const std::string& bytes) {
        lua_pushlstring(state.L(), bytes.data(), bytes.size());
        lua_setglobal(state.L(), name);
    }
    std::string Global(const char* name) {
        lua_getglobal(state.L(), name);
        size_t size = 0;
        const char* data = lua_tolstring(state.L(), -1, &size);
        std::string bytes(data ? data : "", size);
        lua_pop(state.L(), 1);
        return bytes;
    }
    std::string ErrorOf(const std::string& source) {
        try {
            Run(source);
        } catch (const LuaException& error) {
            return error.message();
        }
        return {};
    }
};

TEST_F(SprotoTest, MessagesEncodeToTheDocumentedWireImages) {
    const struct {
        const char* type;
        const char* table;
        std::string bytes;
    } cases[] = {
        // Three slots: name in a data part, 13 inline as (13 + 1) * 2, false inline as 2.
        {"Person", "{ name = 'Alice', age = 13, marital = false }",
         std::string("\x03\x00\x00\x00\x1c\x00\x02\x00\x05\x00\x00\x00"
                     "Alice",
                     17)},
        // A skipped tag is an odd slot: 1 skips one tag.
        {"Person", "{ marital = true }", std::string("\x02\x00\x03\x00\x04\x00", 6)},
        {"Person", "{}", std::string("\x00\x00", 2)},
        // Integers outside the inline range go to 4- or 8-byte data parts.
        {"Data", "{ number = -1 }",
         std::string("\x02\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\xff\xff\xff", 14)},
        {"Data", "{ number = 0x7fff }",
         std::string("\x02\x00\x03\x00\x00\x00\x04\x00\x00\x00\xff\x7f\x00\x00", 14)},
        {"Data", "{ number = 0x7ffe }", std::string("\x02\x00\x03\x00\xfe\xff", 6)},
        {"Data", "{ bignumber = 2^40 }",
         std::string("\x02\x00\x05\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00",
                     18)},
        // An integer array: a width byte, then the elements.
        {"Data", "{ numbers = { 1, 2, 3 } }",
         std::string("\x01\x00\x00\x00\x0d\x00\x00\x00\x04\x01\x00\x00\x00\x02\x00\x00\x00"
                     "\x03\x00\x00\x00",
                     21)},
        {"Data", "{ numbers = { 2^32 } }",
         std::string("\x01\x00\x00\x00\x09\x00\x00\x00\x08\x00\x00\x00\x00\x01\x00\x00\x00", 17)},
        {"Data", "{ numbers = {} }", std::string("\x01\x00\x00\x00\x00\x00\x00\x00", 8)},
        {"Data", "{ bools = { true, false } }",
         std::string("\x02\x00\x01\x00\x00\x00\x02\x00\x00\x00\x01\x00", 12)},
        {"Data", "{ double = 0.5 }",
         std::string("\x02\x00\x07\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00\x00\x00\xe0\x3f",
                     18)},
        {"Data", "{ doubles = { 1 } }",
         std::string("\x02\x00\x09\x00\x00\x00\x09\x00\x00\x00\x08\x00\x00\x00\x00\x00"
                     "\x00\xf0\x3f",
                     19)},
        // integer(2): 1.82 travels as 182.
        {"Data", "{ fpn = 1.82 }", std::string("\x02\x00\x0b\x00\x6e\x01", 6)},
        {"Data", "{ names = { 'a', '' } }",
         std::string("\x02\x00\x0f\x00\x00\x00\x09\x00\x00\x00\x01\x00\x00\x00"
                     "a"
                     "\x00\x00\x00\x00",
                     19)},
    };
    for (const auto& c : cases) {
        Run(std::string("bytes = core.encode(T('") + c.type + "'), " + c.table + ")");
        EXPECT_EQ(Global("bytes"), c.bytes) << c.type << " " << c.table;
        // And back: the same table, and the size of the message.
        Run(std::string("local t, n = core.decode(T('") + c.type +
            "'), bytes .. 'trailing')\n"
            "assert(n == #bytes, n)\n"
            "again = core.encode(T('" +
            c.type + "'), t)");
        EXPECT_EQ(Global("again"), c.bytes) << c.type << " " << c.table;
    }
}

TEST_F(SprotoTest, DecodedValuesAndNesting) {
    Run(R"(local bytes = core.encode(T('Person'), { name = 'Bob', age = 40,
            children = { { name = 'Cy', age = 2 }, { name = 'Di', marital = true } } })
        local p = core.decode(T('Person'), bytes)
        assert(p.name == 'Bob' and p.age == 40 and p.marital == nil and #p.children == 2)
        assert(p.children[2].name == 'Di' and p.children[2].marital == true)
        local d = core.decode(T('Data'), core.encode(T('Data'), {
            number = -2^31, bignumber = '-9007199254740993', fpn = -0.5, raw = '\0\255',
            numbers = { -1, 2^40 }, doubles = { 0.25, -1/0 } }))
        assert(d.number == -2^31 and d.bignumber == '-9007199254740993' and d.fpn == -0.5)
        assert(d.raw == '\0\255' and d.numbers[1] == -1 and d.numbers[2] == 2^40)
        assert(d.doubles[1] == 0.25 and d.doubles[2] == -1/0)
        -- decode fills the table it is given
        local into = { keep = 1 }
        local same, n = core.decode(T('Person'), core.encode(T('Person'), { age = 5 }), into)
        assert(same == into and into.keep == 1 and into.age == 5 and n == 6)
        -- and reads from a pointer and a size
        local deep = {}
        local node = deep
        for i = 1, 60 do node.children = { { age = i } }; node = node.children[1] end
        assert(core.decode(T('Person'), core.encode(T('Person'), deep)).children[1].children[1].age == 2)
        node.children = { {} }
        for i = 1, 10 do node = node.children[1]; node.children = { {} } end
        assert(not pcall(core.encode, T('Person'), deep)))");
}

TEST_F(SprotoTest, MapsAndPairsMetamethods) {
    Run(R"(local book = { people = { ann = { name = 'ann', age = 3 }, bo = { name = 'bo' } },
                          pairs = { x = 1, y = 2 }, title = 't' }
        local b = core.decode(T('Book'), core.encode(T('Book'), book))
        assert(b.people.ann.age == 3 and b.people.bo.name == 'bo' and b.pairs.x == 1 and b.pairs.y == 2)
        assert(b.title == 't')
        -- __pairs decides what an array or a map holds, also on Lua 5.1.
        local hidden = setmetatable({}, { __pairs = function()
            local items = { { 'k', 7 } }
            local i = 0
            return function() i = i + 1; if items[i] then return items[i][1], items[i][2] end end
        end })
        b = core.decode(T('Book'), core.encode(T('Book'), { pairs = hidden }))
        assert(b.pairs.k == 7)
        local list = setmetatable({}, { __pairs = function()
            return function(_, k) if not k then return 1, 42 end end, nil, nil
        end })
        assert(core.decode(T('Data'), core.encode(T('Data'), { numbers = list })).numbers[1] == 42))");
}

TEST_F(SprotoTest, ProtocolsAndTheRequestResponseFlow) {
    Run(R"(local tag, request, response = core.protocol(sp, 'foobar')
        assert(tag == 1 and request and response)
        local name = core.protocol(sp, 1)
        assert(name == 'foobar')
        -- response nil: a truthy marker that encodes to '' and decodes to nothing
        local _, pingRequest, confirm = core.protocol(sp, 'ping')
        assert(pingRequest and confirm and core.encode(confirm, nil) == '' and core.decode(confirm, '') == nil)
        local _, byeRequest, byeResponse = core.protocol(sp, 'bye')
        assert(byeRequest == nil and byeResponse == nil)
        assert(core.protocol(sp, 'nope') == nil and core.protocol(sp, 99) == nil)
        -- what a host does: a package header then the request, packed
        local package = T('package')
        local message = core.pack(core.encode(package, { type = 1, session = 9 }) ..
                                  core.encode(request, { name = 'Eve' }))
        local bin = core.unpack(message)
        local header = {}
        local h, size = core.decode(package, bin, header)
        assert(h == header and header.type == 1 and header.session == 9)
        local body = core.decode(request, bin:sub(size + 1))
        assert(body.name == 'Eve'))");
}

TEST_F(SprotoTest, DefaultsTypesAndSlots) {
    Run(R"(local d = core.default(T('Person'))
        assert(d.name == '' and d.age == 0 and d.marital == false and d.children.__array == 'Person')
        local b = core.default(T('Book'))
        assert(b.people.__array == 'Person' and b.title == '')
        assert(core.querytype(sp, 'Nope') == nil)
        core.saveproto(sp, 3)
        local shared = core.loadproto(3)
        assert(core.decode(core.querytype(shared, 'Person'), '\1\0\3\0').name == nil)
        assert(not pcall(core.loadproto, 4) and not pcall(core.saveproto, sp, 16))
        -- A type keeps working after its schema's handle is deleted.
        local person = T('Person')
        core.deleteproto(sp)
        assert(core.decode(person, core.encode(person, { age = 1 })).age == 1)
        assert(not pcall(core.querytype, sp, 'Person'))
        assert(math.maxinteger == 2^53 and math.mininteger == -2^53))");
}

TEST_F(SprotoTest, PackingFollowsTheDocumentedExamples) {
    const struct {
        std::string plain;
        std::string packed;
    } cases[] = {
        {std::string("\x08\x00\x00\x00\x03\x00\x02\x00\x19\x00\x00\x00\xaa\x01\x00\x00", 16),
         std::string("\x51\x08\x03\x02\x31\x19\xaa\x01", 8)},
        {std::string(30, '\x8a'), "\xff\x03" + std::string(30, '\x8a') + std::string(2, '\0')},
        {std::string(8, '\0'), std::string(1, '\0')},
        {"", ""},
    };
    for (const auto& c : cases) {
        SetString("plain", c.plain);
        Run("packed = core.pack(plain); back = core.unpack(packed)");
        EXPECT_EQ(Global("packed"), c.packed);
        std::string padded = c.plain;
        padded.resize((padded.size() + 7) / 8 * 8, '\0');
        EXPECT_EQ(Global("back"), padded);
    }
    // Every cut inside a packed stream is refused.
    Run(R"(local packed = core.pack(string.rep('\1\0\2\0\3\0\4\5', 3) .. string.rep('\7', 16))
        for n = 1, #packed - 1 do
            local ok = pcall(core.unpack, packed:sub(1, n))
            local whole = n == 6 or n == 12 or n == 18
            assert(ok == whole, n)
        end)");
}

TEST_F(SprotoTest, MalformedMessagesAndValuesAreRefused) {
    Run(R"(local bytes = core.encode(T('Person'), { name = 'Zed', age = 100000, children = { { age = 1 } } })
        for n = 0, #bytes - 1 do
            assert(not pcall(core.decode, T('Person'), bytes:sub(1, n)), n)
        end)");
    const struct {
        const char* call;
        const char* message;
    } cases[] = {
        {"core.decode(T('Person'), '\\1\\0\\0\\0\\9\\0\\0\\0ab')",
         "a data part longer than the message"},
        {"core.decode(T('Person'), '\\2\\0\\0\\0')", "a header cut short"},
        {"core.decode(T('Person'), '\\1\\0\\0\\0\\1\\0')", "a data part cut short"},
        {"core.decode(T('Data'), '\\2\\0\\3\\0\\0\\0\\3\\0\\0\\0abc')", "an integer of 3 bytes"},
        {"core.decode(T('Data'), '\\1\\0\\0\\0\\3\\0\\0\\0\\5ab')", "a malformed integer array"},
        {"core.decode(T('Person'), '\\1\\0\\2\\0')",
         "field 'name' of 'Person': a string in the header"},
        {"core.encode(T('Person'), { age = 'x' })",
         "field 'age' of 'Person': 'x' is not an integer"},
        {"core.encode(T('Person'), { age = 1.5 })", "is not an integer"},
        {"core.encode(T('Person'), { marital = 1 })", "expected a boolean, got number"},
        {"core.encode(T('Person'), { name = {} })", "expected a string, got table"},
        {"core.encode(T('Person'), { children = 5 })", "expected a table, got number"},
        {"core.encode(T('Person'), 5)", "expected a table of Person, got number"},
        {"core.encode(sp, {})", "expected a sproto type as argument 1"},
        {"core.unpack('\\255')", "a packed stream cut short"},
    };
    for (const auto& c : cases) {
        const std::string error = ErrorOf(c.call);
        EXPECT_NE(error.find(c.message), std::string::npos) << c.call << " -> " << error;
    }
    // Schema binaries that do not hold together give nil and the reason.
    const struct {
        std::string binary;
        const char* message;
    } schemas[] = {
        {"\x01", "a header cut short"},
        {Message().List(0, {Type("A", {Field("b", 0, kStruct, 7)})}),
         "field 'b' of 'A' names no type"},
        {Message().List(0, {Type("A", {Field("b", 0, kInteger), Field("c", 0, kString)})}),
         "type 'A' has tag 0 twice"},
        {Message().List(0, {Type("A", {Field("b", 0, 9)})}), "unknown builtin type 9"},
        {Message().List(0, {Type("A", {Field("m", 0, kStruct, 0, true, 4)})}),
         "keyed by a tag its type does not have"},
    };
    for (const auto& c : schemas) {
        SetString("bad", c.binary);
        Run("ok, why = core.newproto(bad)");
        EXPECT_TRUE(state.GetGlobal("ok").isNil());
        EXPECT_NE(Global("why").find(c.message), std::string::npos) << Global("why");
    }
}

}  // namespace
}  // namespace script
