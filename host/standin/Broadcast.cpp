// Listeners and broadcasting: CHexmor::RegisterListener keeps the current host's listener list
// and CHexmor::SendMsg hands a message to every listener on it, nested sends bounded.

#include <cstddef>

#include "Hexmor.h"
#include "HexmorHost.h"
#include "HostImpl.h"

namespace {

CHexmorHost::CImpl* CurrentImpl() {
  CHexmorHost* host = NHexmorHost::CurrentHost();
  return host != nullptr ? host->GetImpl() : nullptr;
}

}  // namespace

bool CHexmor::RegisterListener(TMsgListener listener, const char* name, const char* description,
                               bool bHidden) {
  CHexmorHost::CImpl* host = CurrentImpl();
  if (host == nullptr || listener == nullptr) {
    return false;
  }
  for (const auto& entry : host->m_Listeners) {
    if (entry.m_Function == listener) {
      return false;
    }
  }
  host->m_Listeners.push_back(
      {listener, NHexmorHost::Text(name), NHexmorHost::Text(description), bHidden});
  return true;
}

void CHexmor::SendMsg(NHexmor::TMsgType type, const char* text) {
  CHexmorHost::CImpl* host = CurrentImpl();
  if (host == nullptr || host->m_SendDepth >= CHexmorHost::CImpl::kMaxSendDepth) {
    return;
  }
  ++host->m_SendDepth;
  const char* message = text != nullptr ? text : "";
  // Listeners are only ever appended, so walking by index up to the count at the start is a
  // snapshot: one registered meanwhile waits for the next message, and growing the list while
  // a listener runs moves nothing this loop holds.
  const std::size_t count = host->m_Listeners.size();
  for (std::size_t i = 0; i < count; ++i) {
    TMsgListener listener = host->m_Listeners[i].m_Function;
    try {
      listener(type, message, "", "");
    } catch (...) {
      // A listener's failure stays its own; the others still get the message.
    }
  }
  --host->m_SendDepth;
}
