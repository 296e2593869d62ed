/*
 * Lets tests look at and change the store's documents from outside, by carrying exported updates
 * into separate documents and, for an edit, importing the resulting change back. The id must
 * already exist in the store; a failed export throws, which ends the test with a message.
 */
#include "api_fixture.h"

#include <stdexcept>

namespace qen::test {

// Needs a running test, since current_test_info is null outside one. Suite S, test T and suffix
// "-b" give "S.T-b".
std::string doc_id(const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return std::string(info->test_suite_name()) + "." + info->name() + suffix;
}

std::unique_ptr<crdt::Doc> replica_of(const std::string& id) {
  auto doc = std::make_unique<crdt::Doc>(crdt::ClientId{555});
  const auto update = api::doc_export(id);
  if (!update) throw std::logic_error("no document " + id);
  if (!doc->applyUpdate(*update)) throw std::logic_error("export of " + id + " does not apply");
  return doc;
}

void edit_as_peer(const std::string& id, const std::function<void(crdt::WriteTransaction&)>& edit) {
  crdt::Doc peer(crdt::ClientId{777});
  const auto update = api::doc_export(id);
  if (!update || !peer.applyUpdate(*update)) throw std::logic_error("no document " + id);
  auto txn = peer.write(crdt::Capture::update);
  edit(txn);
  api::doc_import(id, txn.commit());
}

namespace {

// Seven bits a byte, lowest first, with the high bit set while more follow: AC 02 is 44 + (2 << 7)
// = 300. Leaves `at` just past the number for the next read.
std::uint64_t read_var_uint(const Bytes& bytes, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0;; shift += 7) {
    if (at >= bytes.size()) throw std::logic_error("state vector ends early");
    const std::uint8_t byte = bytes[at++];
    value |= std::uint64_t{byte & 0x7Fu} << shift;
    if (!(byte & 0x80)) return value;
  }
}

}  // namespace

// A count comes first, then that many pairs: 01 05 03 gives one entry, client 5 at clock 3.
std::vector<std::pair<std::uint64_t, std::uint64_t>> decode_state_vector(const Bytes& bytes) {
  std::size_t at = 0;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> entries(read_var_uint(bytes, at));
  for (auto& [client, clock] : entries) {
    client = read_var_uint(bytes, at);
    clock = read_var_uint(bytes, at);
  }
  return entries;
}

std::uint64_t clock_sum(const std::string& id) {
  std::uint64_t sum = 0;
  for (const auto& entry : decode_state_vector(api::doc_state_vector(id).value())) sum += entry.second;
  return sum;
}

crdt::Any plain_value(crdt::Transaction& txn, crdt::Map map, const std::string& key) {
  const auto value = map.get(txn, key);
  // A missing key reads as a default Any, while a nested type throws.
  if (!value) return crdt::Any();
  if (const auto* any = std::get_if<crdt::Any>(&*value)) return *any;
  throw std::logic_error(key + " holds a nested type");
}

}  // namespace qen::test
