#include "command_pictures.h"

#include <functional>
#include <map>
#include <string>

#include "theme_pictures.h"

namespace office {

namespace {

// Commands with a fitting picture in the freedesktop naming of icons.
const std::map<unsigned, std::string_view>& IconNames() {
  static const std::map<unsigned, std::string_view> names = {
      // the main button's menu
      {57600, "document-new-symbolic"},            // New
      {57601, "document-open-symbolic"},           // Open
      {57603, "document-save-symbolic"},           // Save
      {57604, "document-save-as-symbolic"},        // Save As
      {32783, "package-x-generic-symbolic"},       // Compact Project File
      {57606, "document-page-setup-symbolic"},     // Print Setup
      {57609, "document-print-preview-symbolic"},  // Print Preview
      {57665, "application-exit-symbolic"},        // Exit
      // Home: tools and folders
      {32787, "utilities-terminal-symbolic"},         // Command Aliases
      {56001, "preferences-system-symbolic"},         // Program Settings
      {56020, "applications-engineering-symbolic"},   // Tools View
      {56009, "document-revert-symbolic"},            // Backup/Restore
      {56010, "dialog-information-symbolic"},         // Hints
      {56102, "folder-documents-symbolic"},           // Data Folder
      {56103, "folder-templates-symbolic"},           // Library Folder
      {56105, "folder-symbolic"},                     // Job Folder
      // the job
      {33276, "package-x-generic-symbolic"},  // Compress Job
      {33275, "view-dual-symbolic"},          // Compare Job
      // survey points and views
      {33401, "mark-location-symbolic"},               // New Point
      {33682, "insert-text-symbolic"},                 // Alignment Text
      {56006, "preferences-desktop-display-symbolic"},  // Display Settings
      // the site link
      {33901, "avatar-default-symbolic"},          // Log In
      {33902, "chat-message-new-symbolic"},        // Chat
      {33903, "network-server-symbolic"},          // Connect to Project
      {33904, "preferences-other-symbolic"},       // Cloud Options
      {33905, "network-transmit-symbolic"},        // Upload Files
      {33906, "network-receive-symbolic"},         // Download Files
      {33907, "send-to-symbolic"},                 // Upload Job
      {33909, "document-send-symbolic"},           // Send to Field
      {33911, "task-due-symbolic"},                // Tasks
      {33912, "x-office-calendar-symbolic"},       // Timecards
      {33913, "document-edit-symbolic"},           // Redlines
      {33915, "view-reveal-symbolic"},             // Show Redlines
      {33920, "application-rss+xml-symbolic"},     // News
      // help
      {57670, "help-browser-symbolic"},                // Help
      {56101, "software-update-available-symbolic"},  // Check for Updates
      {57664, "help-about-symbolic"},                  // About
  };
  return names;
}

}  // namespace

std::string_view CommandIconName(unsigned command) {
  const auto& names = IconNames();
  const auto found = names.find(command);
  return found == names.end() ? std::string_view() : found->second;
}

wxBitmap CommandPicture(unsigned command, std::u16string_view label, int size) {
  // The colour of our own picture follows the command (or, for a button without one, its label).
  const unsigned seed = command != 0 ? command : static_cast<unsigned>(std::hash<std::u16string_view>{}(label));
  return platform::ui::PictureFor(CommandIconName(command), label, seed, size);
}

}  // namespace office
