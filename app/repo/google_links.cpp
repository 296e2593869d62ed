/*
 * Converts task links to and from their stored JSON and merges two stored sets into one.
 * unionGoogleLinks decodes both sides, picks one link per task, drops expired gone markers and
 * encodes the rest, so malformed entries vanish on the way. The merge compares jsonText, which
 * makes the member order and the omissions of toJson part of its rule.
 */
#include "repo/google_links.h"

#include <algorithm>
#include <cmath>

namespace {

using stored_json::Object;
using stored_json::Value;

}  // namespace

Value GoogleLink::toJson() const {
  Object out;
  out.emplace_back(QStringLiteral("k"), Value(k));
  const std::pair<const char*, const QString*> texts[] = {{"id", &id},  {"l", &l},   {"w", &w},
                                                          {"b", &base}, {"s", &sup}, {"u", &url}};
  for (const auto& [name, text] : texts) {
    if (!text->isEmpty()) out.emplace_back(QString::fromLatin1(name), Value(*text));
  }
  out.emplace_back(QStringLiteral("t"), Value(double(t)));
  if (gone) out.emplace_back(QStringLiteral("x"), Value(1.0));
  return Value(std::move(out));
}

QString GoogleLink::jsonText() const { return stored_json::jsonText(toJson()); }

std::optional<GoogleLink> GoogleLink::fromJson(const Value& value) {
  if (!value.asObject()) return std::nullopt;
  GoogleLink out;
  out.k = stored_json::memberText(value, u"k");
  // A link without a kind is refused; the other texts may be missing, as toJson leaves out empty
  // ones.
  if (out.k.isEmpty()) return std::nullopt;
  out.id = stored_json::memberText(value, u"id");
  out.l = stored_json::memberText(value, u"l");
  out.w = stored_json::memberText(value, u"w");
  out.base = stored_json::memberText(value, u"b");
  out.sup = stored_json::memberText(value, u"s");
  out.url = stored_json::memberText(value, u"u");
  // The clamp keeps the cast defined: qint64 ends near 9.22e18, so a stored 1e30 becomes 9.2e18. A
  // missing or non-finite time leaves t at 0, which loses to any later change.
  if (const Value* t = value.member(u"t"); t && t->asNumber() && std::isfinite(*t->asNumber()))
    out.t = qint64(std::clamp(std::trunc(*t->asNumber()), -9.2e18, 9.2e18));
  if (const Value* x = value.member(u"x"))
    out.gone = (x->asNumber() && *x->asNumber() == 1) || (x->asBool() && *x->asBool());
  return out;
}

GoogleLink GoogleLink::copyWith(const Changes& c) const {
  GoogleLink out = *this;
  if (c.base) out.base = *c.base;
  if (c.gone) out.gone = *c.gone;
  if (c.id) out.id = *c.id;
  if (c.sup) out.sup = *c.sup;
  if (c.t) out.t = *c.t;
  if (c.url) out.url = *c.url;
  return out;
}

bool GoogleLink::sameAs(const GoogleLink& o) const {
  return k == o.k && id == o.id && l == o.l && w == o.w && base == o.base && sup == o.sup && url == o.url &&
         gone == o.gone;
}

namespace google_links {

Value encodeGoogleLinks(const GoogleLinks& links) {
  Object out;
  for (const auto& [taskId, link] : links) out.emplace_back(taskId, link.toJson());
  return Value(std::move(out));
}

GoogleLinks decodeGoogleLinks(const Value* value) {
  GoogleLinks out;
  const Object* members = value ? value->asObject() : nullptr;
  if (!members) return out;
  for (const auto& [taskId, item] : *members) {
    if (std::optional<GoogleLink> link = GoogleLink::fromJson(item)) out.set(taskId, std::move(*link));
  }
  return out;
}

Value unionGoogleLinks(const Value* first, const Value* second, qint64 nowMs) {
  GoogleLinks merged;
  for (const Value* side : {first, second}) {
    for (const auto& [taskId, incoming] : decodeGoogleLinks(side)) {
      const GoogleLink* kept = merged.find(taskId);
      // The tie-break looks at content alone, so the same link wins whichever side comes first.
      if (!kept || incoming.t > kept->t || (incoming.t == kept->t && incoming.jsonText() > kept->jsonText()))
        merged.set(taskId, incoming);
    }
  }
  GoogleLinks out;
  for (const auto& [taskId, link] : merged) {
    // Markers expire only after the merge, so that a gone marker first beats an older live version
    // from the other side. The limit is 3,888,000,000 ms; a marker of exactly that age stays.
    if (link.gone && nowMs - link.t > kGoneTtlMs) continue;
    out.set(taskId, link);
  }
  return encodeGoogleLinks(out);
}

}  // namespace google_links
