#pragma once
// The bridge between plexudo-host on Linux and plexudo_win_host.exe under Wine: one byte stream
// each way (the Windows host's standard input and output) carrying framed messages. A message is
// a request (a name and values), a reply (values) or a failure (an error number and its
// description). Calls nest: while one side waits for its reply it serves the other side's
// requests, so the DLL may call the DM and the host's log in the middle of a host call. Plain
// C++ only: the same file is built on both sides.
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace plexudo::bridge {

// Texts cross as UTF-16 code units, as Windows keeps them.
struct Value {
  enum class Kind : uint8_t { Empty = 'E', Null = 'N', Bool = 'B', Int = 'I', Text = 'S', Object = 'O', Array = 'A' };
  Kind kind = Kind::Empty;
  bool b = false;
  int64_t i = 0;  // Int: the number; Object: the object's id on its side (0: Nothing)
  std::u16string s;
  std::vector<Value> items;

  static Value MakeNull() { Value v; v.kind = Kind::Null; return v; }
  static Value Bool(bool b) { Value v; v.kind = Kind::Bool; v.b = b; return v; }
  static Value Int(int64_t i) { Value v; v.kind = Kind::Int; v.i = i; return v; }
  static Value Text(std::u16string s) { Value v; v.kind = Kind::Text; v.s = std::move(s); return v; }
  static Value Object(int64_t id) { Value v; v.kind = Kind::Object; v.i = id; return v; }
  static Value Array(std::vector<Value> items) { Value v; v.kind = Kind::Array; v.items = std::move(items); return v; }
};
using Values = std::vector<Value>;

// A failure the other side answered: the error number and description of what it raised.
struct RemoteError : std::runtime_error {
  RemoteError(int32_t n, std::u16string d) : std::runtime_error("remote error"), number(n), description(std::move(d)) {}
  int32_t number;
  std::u16string description;
};
// The other side has gone.
struct ChannelClosed : std::runtime_error {
  ChannelClosed() : std::runtime_error("the bridge to the Windows host closed") {}
};

namespace detail {
inline void PutInt(std::string& out, uint64_t v, int bytes) {
  for (int k = 0; k < bytes; ++k) out.push_back(static_cast<char>((v >> (8 * k)) & 0xFF));
}
inline void Put(std::string& out, const Value& v) {
  out.push_back(static_cast<char>(v.kind));
  switch (v.kind) {
    case Value::Kind::Empty: case Value::Kind::Null: break;
    case Value::Kind::Bool: out.push_back(v.b ? 1 : 0); break;
    case Value::Kind::Int: case Value::Kind::Object: PutInt(out, static_cast<uint64_t>(v.i), 8); break;
    case Value::Kind::Text:
      PutInt(out, v.s.size(), 4);
      for (char16_t c : v.s) PutInt(out, c, 2);
      break;
    case Value::Kind::Array:
      PutInt(out, v.items.size(), 4);
      for (const auto& item : v.items) Put(out, item);
      break;
  }
}
struct Reader {
  const std::string& in;
  size_t at = 0;
  uint64_t Int(int bytes) {
    if (at + static_cast<size_t>(bytes) > in.size()) throw ChannelClosed();
    uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v |= static_cast<uint64_t>(static_cast<unsigned char>(in[at++])) << (8 * k);
    return v;
  }
  Value Get() {
    Value v;
    v.kind = static_cast<Value::Kind>(Int(1));
    switch (v.kind) {
      case Value::Kind::Empty: case Value::Kind::Null: break;
      case Value::Kind::Bool: v.b = Int(1) != 0; break;
      case Value::Kind::Int: case Value::Kind::Object: v.i = static_cast<int64_t>(Int(8)); break;
      case Value::Kind::Text: {
        const uint64_t n = Int(4);
        for (uint64_t k = 0; k < n; ++k) v.s.push_back(static_cast<char16_t>(Int(2)));
        break;
      }
      case Value::Kind::Array: {
        const uint64_t n = Int(4);
        for (uint64_t k = 0; k < n; ++k) v.items.push_back(Get());
        break;
      }
      default: throw ChannelClosed();
    }
    return v;
  }
};
}  // namespace detail

struct Message {
  char type = 'Q';  // 'Q' request, 'R' reply, 'X' failure (values: number, description)
  std::string name;
  Values values;
};

class Channel {
 public:
  // Reads exactly n bytes or answers false; writes all n bytes or answers false.
  using ReadFunction = std::function<bool(char*, size_t)>;
  using WriteFunction = std::function<bool(const char*, size_t)>;
  // Serves one request; a RemoteError it raises is answered as a failure.
  using Server = std::function<Values(const std::string& name, Values& values)>;

  Channel(ReadFunction read, WriteFunction write) : read_(std::move(read)), write_(std::move(write)) {}
  void set_server(Server server) { server_ = std::move(server); }

  // Sends a request and serves the other side's requests until its answer comes.
  Values Call(const std::string& name, Values values) {
    Send({'Q', name, std::move(values)});
    for (;;) {
      Message m = Receive();
      if (m.type == 'Q') {
        ServeOne(m);
        continue;
      }
      if (m.type == 'X') {
        const int32_t number = m.values.size() > 0 ? static_cast<int32_t>(m.values[0].i) : 0;
        throw RemoteError(number, m.values.size() > 1 ? m.values[1].s : std::u16string());
      }
      return std::move(m.values);
    }
  }
  // Serves requests until the other side closes the stream.
  void Serve() {
    for (;;) {
      Message m;
      try {
        m = Receive();
      } catch (const ChannelClosed&) {
        return;
      }
      if (m.type == 'Q') ServeOne(m);
    }
  }

 private:
  void ServeOne(Message& m) {
    Message reply{'R', "", {}};
    try {
      reply.values = server_(m.name, m.values);
    } catch (const RemoteError& error) {
      reply = {'X', "", {Value::Int(error.number), Value::Text(error.description)}};
    }
    Send(reply);
  }
  void Send(const Message& m) {
    std::string body;
    body.push_back(m.type);
    detail::PutInt(body, m.name.size(), 4);
    body += m.name;
    detail::PutInt(body, m.values.size(), 4);
    for (const auto& v : m.values) detail::Put(body, v);
    std::string frame;
    detail::PutInt(frame, body.size(), 4);
    frame += body;
    if (!write_(frame.data(), frame.size())) throw ChannelClosed();
  }
  Message Receive() {
    char length_bytes[4];
    if (!read_(length_bytes, 4)) throw ChannelClosed();
    const std::string head(length_bytes, 4);
    detail::Reader length_reader{head};
    std::string body(static_cast<size_t>(length_reader.Int(4)), '\0');
    if (!body.empty() && !read_(body.data(), body.size())) throw ChannelClosed();
    detail::Reader r{body};
    Message m;
    m.type = static_cast<char>(r.Int(1));
    const size_t name_length = static_cast<size_t>(r.Int(4));
    if (r.at + name_length > body.size()) throw ChannelClosed();
    m.name = body.substr(r.at, name_length);
    r.at += name_length;
    const uint64_t count = r.Int(4);
    for (uint64_t k = 0; k < count; ++k) m.values.push_back(r.Get());
    return m;
  }

  ReadFunction read_;
  WriteFunction write_;
  Server server_;
};

}  // namespace plexudo::bridge
