// The reply to a bridge command that answers later, for tests and fuzzers
// that read its answer right after: it keeps the answer where they look.
#pragma once

#include "bridge/bridge.hpp"

namespace kestova::test {

class KeptReply final : public bridge::AnswerReply {
 public:
  explicit KeptReply(bridge::BridgeAnswer& kept) : kept_(kept) {}

 protected:
  void give(const bridge::BridgeAnswer& answer) override { kept_ = answer; }

 private:
  bridge::BridgeAnswer& kept_;
};

}  // namespace kestova::test
