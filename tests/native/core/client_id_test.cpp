// The client id of new documents, set once per process by the application.
#include <cmath>
#include <limits>

#include "api_fixture.h"
#include "note/doc_store.h"

namespace qen::test {
namespace {

using namespace qen::api;

std::uint64_t client_of(const std::string& id) {
  const auto sv = decode_state_vector(*doc_state_vector(id));
  EXPECT_EQ(sv.size(), 1u);
  return sv.empty() ? 0 : sv[0].first;
}

// One sequence, since CLIENT_ID lives as long as the process.
TEST(ClientId, DocumentsTakeTheIdOfTheMomentTheyAreMade) {
  create_doc("before", "note", 1);
  EXPECT_EQ(doc_state_vector("before"), (Bytes{1, 1, 8}));

  set_client_id(1234.9);
  create_doc("after", "note", 1);
  doc_import("imported", Bytes{});
  note_set_text("imported", "x", 2);  // a missing meta is not needed for a write
  note_set_text("before", "x", 2);
  EXPECT_EQ(client_of("after"), 1234u);
  EXPECT_EQ(client_of("imported"), 1234u);
  EXPECT_EQ(client_of("before"), 1u);

  const std::pair<double, std::uint64_t> cases[] = {{std::nan(""), 0}, {-5, 0}, {7, 7}};
  for (const auto& [given, client] : cases) {
    set_client_id(given);
    const std::string id = "made with " + std::to_string(given);
    create_doc(id, "note", 1);
    EXPECT_EQ(client_of(id), client) << given;
  }

  // 2^64-1 is stored, but no lib0 decoder reads a client id beyond 2^53-1.
  set_client_id(1e30);
  EXPECT_EQ(doc_store::CLIENT_ID.load(), std::numeric_limits<std::uint64_t>::max());
  create_doc("huge", "note", 1);
  EXPECT_EQ(client_of("huge"), (std::uint64_t{1} << 53) - 1);
  crdt::Doc peer(9);
  EXPECT_TRUE(peer.applyUpdate(*doc_export("huge")));
}

}  // namespace
}  // namespace qen::test
