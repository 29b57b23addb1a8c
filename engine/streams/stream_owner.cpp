#include "engine/streams/stream_owner.h"

namespace vorlix::vorlix_engine_embeddable {

namespace {
// Never destroyed: a stream's callback may still run while the process exits.
StreamOwner& owner(int role) {
  static auto* owners = new StreamOwner[4];
  return owners[role];
}
}  // namespace

StreamOwner& capture_owner() { return owner(0); }
StreamOwner& cable_owner() { return owner(1); }
StreamOwner& mic_owner() { return owner(2); }
StreamOwner& local_owner() { return owner(3); }

}  // namespace vorlix::vorlix_engine_embeddable
