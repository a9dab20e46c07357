/*
 * Turns each request to edit or add a symbol or line-style library item into one entry in the call
 * recorder's single instance. Edit requests record the library and then the item, New requests the
 * library alone; callers get no result back.
 */
#include "library_editors.h"

#include "recorder.h"

namespace kdx {

void USymbolLibDoc::EditLibSymbol(const std::u16string& library, const std::u16string& item) {
  CallRecorder::Instance().Call("USymbolLibDoc::EditLibSymbol", {RecArg(library), RecArg(item)}, 0);
}

void USymbolLibDoc::NewLibSymbol(const std::u16string& library) {
  CallRecorder::Instance().Call("USymbolLibDoc::NewLibSymbol", {RecArg(library)}, 0);
}

void ULineStyleLibDoc::EditLibLineStyle(const std::u16string& library, const std::u16string& item) {
  CallRecorder::Instance().Call("ULineStyleLibDoc::EditLibLineStyle", {RecArg(library), RecArg(item)}, 0);
}

void ULineStyleLibDoc::NewLibLineStyle(const std::u16string& library) {
  CallRecorder::Instance().Call("ULineStyleLibDoc::NewLibLineStyle", {RecArg(library)}, 0);
}

}  // namespace kdx
