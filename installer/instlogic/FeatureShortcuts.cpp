/*
 * Creates and deletes a feature's shortcuts through the controller's output system. Creation
 * expands each target, makes the link and hands back a copy holding the expanded target. Deletion
 * expands nothing, so it has to be given those copies and not the package's own shortcuts.
 */
#include "FeatureShortcuts.h"

#include "InstallLogLines.h"
#include "Platforms.h"

namespace instlogic {

namespace {

// The target is passed separately because creation has a freshly expanded one while deletion uses
// the one stored in the record.
ShortcutLink ToLink(const Shortcut& s, const CQvsStringW& target) {
  ShortcutLink link;
  link.linkPos = s.GetLinkPos();
  link.name = s.GetName();
  link.linkedTo = target;
  link.folderName = s.GetFolderName();
  link.iconPath = s.GetIconPath();
  return link;
}

// A Windows Mobile controller shows the shortcut with its own icon through a StartInfo key.
void RegisterDeviceShortcutIcon(const InstallerController& controller, const Shortcut& s) {
  HalAccess& hal = *controller.GetHalOut();
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  if (s.GetIconPath().IsEmpty() || PlatformFromDeviceType(type) != kPlatformWm6) return;
  CQvsStringW icon;
  if (!controller.ExpandVariables(s.GetIconPath(), &icon) || icon.IsEmpty()) return;
  icon.Replace(u'/', u'\\');
  const CQvsStringW key = u"Security\\Shell\\StartInfo\\Start\\" + s.GetName() + u".lnk";
  HalKey handle = 0;
  // Creates the key first and closes it at once; the value is then written by key path, not
  // through this handle.
  if (!hal.RegCreateKey(kHalKeyLocalMachine, key, kRegViewDefault, &handle)) return;
  hal.RegCloseKey(handle);
  if (!hal.WriteRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, u"Icon", icon, false))
    WriteInstallLogBanner(u"Failed writing the icon of the shortcut " + s.GetName());
}

}  // namespace

void CreateFeatureShortcuts(const InstallerController& controller, const Feature& feature, std::vector<Ref<Shortcut>>* made) {
  for (int i = 0; i < feature.GetShortcutCount(); ++i) {
    const Ref<Shortcut> s = feature.GetShortcut(i);
    CQvsStringW target;
    if (!controller.ExpandVariables(s->GetLinkedTo(), &target) || target.IsEmpty()) {
      WriteInstallLogBanner(u"Skipped the shortcut " + s->GetName() + u": its target cannot be resolved");
      // One unusable shortcut does not stop the others, and it never reaches the list of those
      // made.
      continue;
    }
    target.Replace(u'\\', u'/');
    if (!controller.GetHalOut()->CreateShortcut(ToLink(*s, target), controller.IsForAnyone(), target)) {
      WriteInstallLogBanner(u"Failed creating the shortcut " + s->GetName());
      continue;
    }
    RegisterDeviceShortcutIcon(controller, *s);
    // The package's shortcut keeps its unexpanded target; only the copy gets the resolved one,
    // which deletion needs later.
    const Ref<Shortcut> copy = s->Clone();
    copy->SetLinkedTo(target);
    made->push_back(copy);
  }
}

void DeleteFeatureShortcuts(const InstallerController& controller, const Feature& installed) {
  for (int i = 0; i < installed.GetShortcutCount(); ++i) {
    const Ref<Shortcut> s = installed.GetShortcut(i);
    controller.GetHalOut()->DeleteShortcut(ToLink(*s, s->GetLinkedTo()), controller.IsForAnyone());
  }
}

}  // namespace instlogic
