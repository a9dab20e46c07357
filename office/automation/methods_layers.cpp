// Layer and style-list methods: lists are read in two calls, a length and then the packed names.
#include <cstring>

#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "survey_doc.h"

namespace office::automation::methods {
namespace {

// Layer names, each followed by a NUL.
std::u16string PackedLayers(kdx::USurveyDoc* doc) {
  // Builds one string for both calls: GetLayerLength answers its size and GetLayerList copies it,
  // so the two agree as long as the layers do not change in between. Layers "A" and "BC" give A,
  // NUL, B, C, NUL, a length of 5; a job without layers gives 0.
  std::u16string packed;
  for (const std::u16string& name : doc->GetLayerList(0)) {
    packed += name;
    packed += u'\0';
  }
  return packed;
}

// The comparison ignores case, so "_!none" is left out of the packed symbols as well. Length and
// list both go through PackedStyles, which keeps the entry out of both.
bool IsNoneSymbol(const std::u16string& name) { return EqualsIgnoringCase(name, u"_!NONE"); }

// Style names, each followed by U+0001, and a NUL after the last.
std::u16string PackedStyles(kdx::USurveyDoc* doc, kdx::StyleList list) {
  // A list value that is neither symbols nor line styles falls through to the text tables.
  std::vector<std::u16string> names = list == kdx::StyleList::kSymbols   ? doc->GetSymbolList()
                                      : list == kdx::StyleList::kLineStyles ? doc->GetLineStyleList()
                                                                            : doc->GetTextTableList();
  std::u16string packed;
  for (const std::u16string& name : names) {
    if (list == kdx::StyleList::kSymbols && IsNoneSymbol(name)) continue;
    packed += name;
    packed += u'\x0001';
  }
  // Added even when there are no names, so the shortest answer has a length of 1. Styles "A" and
  // "BC" give A, U+0001, B, C, U+0001, NUL, which is 6 units.
  packed += u'\0';
  return packed;
}

// Copies the first `size` bytes of the packed list to the string's start, zero past the list.
I2 DeliverList(Io list, I4 size, const std::u16string& packed) {
  // `size` counts bytes, while the length methods answer UTF-16 units, so a caller has to double
  // the length. A negative size turns into a count above two thousand million here, and the string
  // would have to hold that much.
  const auto bytes = static_cast<std::uint32_t>(size);
  if (!HoldsBytes(list, bytes)) return kStatusBadArgument;
  // A size below the list cuts it without an error: 5 units are 10 bytes, and a size of 8 delivers
  // the first 4 units and still returns kStatusOk. With a size of 14 the last 4 bytes are zeroed.
  const std::size_t from_list = std::min<std::size_t>(bytes, packed.size() * 2);
  if (from_list) std::memcpy(list.Bytes(), packed.data(), from_list);
  std::memset(list.Bytes() + from_list, 0, bytes - from_list);
  return kStatusOk;
}

// The length goes as a 32-bit integer into the memory of a text argument, hence the demand for at
// least 2 UTF-16 units, 4 bytes. GetLayerLength has a plain integer argument instead.
I2 StyleLength(P& proxy, Io length, kdx::StyleList which) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  if (!length.present || length.text.size() < 2) return kStatusBadArgument;
  const auto n = static_cast<std::int32_t>(PackedStyles(frame.Doc(), which).size());
  std::memcpy(length.Bytes(), &n, sizeof n);
  return kStatusOk;
}

I2 StyleList(P& proxy, Io list, I4 size, kdx::StyleList which) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // Tested before the names are collected, so that a string too short for `size` costs no walk
  // through the job's styles.
  if (!HoldsBytes(list, static_cast<std::uint32_t>(size))) return kStatusBadArgument;
  return DeliverList(list, size, PackedStyles(frame.Doc(), which));
}

}  // namespace

I2 GetLayerLength(P& proxy, I4& length) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  length = static_cast<I4>(PackedLayers(frame.Doc()).size());
  return kStatusOk;
}

I2 GetLayerList(P& proxy, Io list, I4 size) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  if (!HoldsBytes(list, static_cast<std::uint32_t>(size))) return kStatusBadArgument;
  return DeliverList(list, size, PackedLayers(frame.Doc()));
}

I2 GetSymbolLength(P& proxy, Io length) { return StyleLength(proxy, length, kdx::StyleList::kSymbols); }
I2 GetSymbolList(P& proxy, Io list, I4 size) { return StyleList(proxy, list, size, kdx::StyleList::kSymbols); }
I2 GetLineStyleLength(P& proxy, Io length) { return StyleLength(proxy, length, kdx::StyleList::kLineStyles); }
I2 GetLineStyleList(P& proxy, Io list, I4 size) { return StyleList(proxy, list, size, kdx::StyleList::kLineStyles); }
I2 GetTextStyleLength(P& proxy, Io length) { return StyleLength(proxy, length, kdx::StyleList::kTextStyles); }
I2 GetTextStyleList(P& proxy, Io list, I4 size) { return StyleList(proxy, list, size, kdx::StyleList::kTextStyles); }

// Adds a layer, or with `update` rewrites the one of that name. The record is not written back, so
// the caller learns the outcome from the status alone.
I2 CreateLayer(P& proxy, Io record, bool update) {
  if (!HoldsRecord<UExLayer>(record)) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  const UExLayer r = RecordIn<UExLayer>(record);
  const kdx::ObjectId existing = frame.Doc()->FindLayer(LayerNameFromRecord(ReadField(r.name)));
  if (existing != 0 && !update) return kStatusNotAdded;
  kdx::UDBLayer layer(frame.Doc());
  // The stored layer is loaded first and the record then converted onto it, so the save goes to
  // the existing layer and not to a second one of the same name.
  if (existing != 0 && !layer.Load(existing)) return kStatusNotAdded;
  if (I2 status = LayerFromRecord(ContextOf(frame), r, layer); status != kStatusOk) return status;
  // 4 is passed for a layer that was loaded, 1 for a new one; the other Save calls here choose in
  // the same way.
  if (!layer.Save(existing ? 4 : 1, false, false)) return kStatusNotAdded;
  if (!existing) frame.Doc()->UpdateAllViews(nullptr, 2, nullptr);  // the layer list changed
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
