// The EM_JS and EM_ASM blocks of this file are JavaScript, which the C++ formatter breaks.
// clang-format off
// The browser's fetch() under the page's downloads. The page has no threads: the transfer runs
// in the browser and its outcome comes back through the page's event loop. The caps are kept
// here, in the reading loop, so an oversized or endless answer is cut off as it arrives.
#include "platform/web/browser_fetch.h"

#include <emscripten.h>

#include <cstdlib>
#include <unordered_map>
#include <utility>

namespace {

std::unordered_map<int, platform::BrowserFetchDone>& pending() {
    static std::unordered_map<int, platform::BrowserFetchDone> map;
    return map;
}

// Outcome codes shared with the script below.
constexpr int kAnswered = 0, kOversized = 1, kTimedOut = 2, kOtherScheme = 3, kFailed = 4;

std::string takeText(char* p, int n) {
    std::string s = p ? std::string(p, size_t(n)) : std::string();
    std::free(p);
    return s;
}

}  // namespace

extern "C" {

/// Buffers the script fills for the answer; freed by hoopland_fetch_done.
EMSCRIPTEN_KEEPALIVE char* hoopland_fetch_alloc(int n) { return static_cast<char*>(std::malloc(size_t(n > 0 ? n : 1))); }

EMSCRIPTEN_KEEPALIVE void hoopland_fetch_done(int token, int outcome, int status, char* body, int bodyLen,
                                              char* retryAfter, int retryLen, char* detail, int detailLen) {
    platform::BrowserFetchAnswer a;
    a.status = status;
    a.body = takeText(body, bodyLen);
    a.retryAfter = takeText(retryAfter, retryLen);
    a.detail = takeText(detail, detailLen);
    switch (outcome) {
        case kAnswered: a.outcome = platform::BrowserFetchAnswer::Outcome::Answered; break;
        case kOversized: a.outcome = platform::BrowserFetchAnswer::Outcome::Oversized; break;
        case kTimedOut: a.outcome = platform::BrowserFetchAnswer::Outcome::TimedOut; break;
        case kOtherScheme: a.outcome = platform::BrowserFetchAnswer::Outcome::OtherScheme; break;
        case kFailed:
        default: a.outcome = platform::BrowserFetchAnswer::Outcome::Failed; break;
    }
    auto found = pending().find(token);
    if (found == pending().end()) return;  // aborted meanwhile
    platform::BrowserFetchDone done = std::move(found->second);
    pending().erase(found);
    if (done) done(std::move(a));
}

}  // extern "C"

// clang-format off
// The request's headers come as one text of "name\nvalue\n" pairs; a POST's body as its bytes.
EM_JS(void, hl_fetch_start, (int token, const char* urlPtr, int urlLen, double cap, double timeoutMs,
                             const char* headerPtr, int headerLen, int post, const char* bodyPtr, int bodyLen), {
  const text = (p, n) => new TextDecoder().decode(HEAPU8.slice(p, p + n));
  const url = text(urlPtr, urlLen);
  const lines = headerLen > 0 ? text(headerPtr, headerLen).split('\n') : [];
  const headers = {};
  for (let i = 0; i + 1 < lines.length; i += 2) headers[lines[i]] = lines[i + 1];
  const init = { method: post ? 'POST' : 'GET', redirect: post ? 'manual' : 'follow', credentials: 'omit',
                 cache: 'no-store', headers: headers };
  if (post) init.body = HEAPU8.slice(bodyPtr, bodyPtr + bodyLen);  // a copy: the memory may grow meanwhile
  const all = Module.hooplandFetches || (Module.hooplandFetches = new Map());
  const ctl = new AbortController();
  const entry = { ctl: ctl, timedOut: false, timer: 0 };
  all.set(token, entry);
  entry.timer = setTimeout(() => { entry.timedOut = true; ctl.abort(); }, Math.max(1, timeoutMs));
  const put = (bytes) => {
    if (!bytes || !bytes.length) return 0;
    const p = _hoopland_fetch_alloc(bytes.length);
    if (p) HEAPU8.set(bytes, p);  // after the allocation, which may have grown the memory
    return p;
  };
  const finish = (outcome, status, body, retryAfter, detail) => {
    if (all.get(token) !== entry) return;  // aborted
    all.delete(token);
    clearTimeout(entry.timer);
    if (entry.timedOut) outcome = 2;
    const enc = new TextEncoder();
    const r = enc.encode(retryAfter || ""), d = enc.encode(detail || "");
    const bp = put(body), rp = put(r), dp = put(d);
    if (body && body.length && !bp) {  // no memory for the answer: a failure, not a short body
      _hoopland_fetch_done(token, 4, status, 0, 0, rp, rp ? r.length : 0, 0, 0);
      return;
    }
    _hoopland_fetch_done(token, outcome, status, bp, bp ? body.length : 0, rp, rp ? r.length : 0, dp, dp ? d.length : 0);
  };
  const why = (e) => String((e && e.message) || e);
  (async () => {
    let res;
    try {
      init.signal = ctl.signal;
      res = await fetch(url, init);
    } catch (e) { return finish(4, 0, null, "", why(e)); }
    if (res.type === 'opaqueredirect') return finish(4, 0, null, "", "a redirect, which a POST does not follow");
    // Redirects keep the scheme of the link they start from.
    if (res.redirected && new URL(res.url).protocol !== new URL(url).protocol) {
      ctl.abort();
      return finish(3, res.status, null, "", "");
    }
    const retryAfter = res.headers.get('Retry-After') || "";
    const length = res.headers.get('Content-Length');
    if (length !== null && Number(length) > cap) { ctl.abort(); return finish(1, res.status, null, "", ""); }
    const parts = [];
    let total = 0;
    try {
      if (res.body) {
        const reader = res.body.getReader();
        for (;;) {
          const part = await reader.read();
          if (part.done) break;
          total += part.value.length;
          if (total > cap) { ctl.abort(); return finish(1, res.status, null, "", ""); }
          parts.push(part.value);
        }
      }
    } catch (e) { return finish(4, res.status, null, "", why(e)); }
    const body = new Uint8Array(total);
    let at = 0;
    for (const p of parts) { body.set(p, at); at += p.length; }
    finish(0, res.status, body, retryAfter, "");
  })().catch((e) => finish(4, 0, null, "", why(e)));  // whatever went wrong, the request ends
});

EM_JS(void, hl_fetch_abort, (int token), {
  const all = Module.hooplandFetches;
  const entry = all && all.get(token);
  if (!entry) return;
  all.delete(token);
  clearTimeout(entry.timer);
  entry.ctl.abort();
});
// clang-format on

namespace platform {

int browserFetch(const BrowserFetchRequest& request, size_t maxBodyBytes, long timeoutMs,
                 BrowserFetchDone done) {
    static int next = 1;
    const int token = next++;
    pending().emplace(token, std::move(done));
    std::string headers;
    for (const auto& [name, value] : request.headers) {
        // A line break would split a header in two: such a header is left out, as no server
        // could take it anyway.
        if (name.find_first_of("\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos)
            continue;
        headers += name + "\n" + value + "\n";
    }
    hl_fetch_start(token, request.url.data(), int(request.url.size()), double(maxBodyBytes),
                   double(timeoutMs), headers.data(), int(headers.size()), request.post ? 1 : 0,
                   request.body.data(), int(request.body.size()));
    return token;
}

int browserFetch(const std::string& url, size_t maxBodyBytes, long timeoutMs, const char* accept,
                 BrowserFetchDone done) {
    BrowserFetchRequest request;
    request.url = url;
    if (accept && *accept) request.headers.emplace_back("Accept", accept);
    return browserFetch(request, maxBodyBytes, timeoutMs, std::move(done));
}

void browserFetchAbort(int token) {
    if (pending().erase(token) == 0) return;
    hl_fetch_abort(token);
}

}  // namespace platform
