#pragma once
// A settings tree for the application data stores in a temporary folder: the
// folder that holds the plug-in bundle ("plugins/", set as g_bundleFolder)
// and the user's preferences folder ("prefs/"), both restored when the
// fixture goes. The three stores made here are fresh, so each resolves its
// folders anew; they are installed as the process-wide stores meanwhile.

#include <filesystem>
#include <memory>
#include <string>

#include "Core/CAppData.h"
#include "Core/CAppDataGlobal.h"
#include "Core/CAppDataGroup.h"
#include "Core/CAppDataLocal.h"
#include "Core/CSystem.h"
#include "Support/FolderOverrides.h"
#include "Support/TempDir.h"

namespace zel::test {

class AppDataFolders {
public:
  AppDataFolders()
      : m_overrides(std::nullopt, m_tmp / "prefs/"), m_oldBundleFolder(g_bundleFolder),
        m_oldStores{g_appDataGlobal, g_appDataGroup, g_appDataLocal} {
    m_tmp.makeFolder("plugins/QXR.vst3");
    g_bundleFolder.fromUTF8((m_tmp / "plugins/").c_str());
  }
  ~AppDataFolders() {
    g_appDataGlobal = m_oldStores[0];
    g_appDataGroup = m_oldStores[1];
    g_appDataLocal = m_oldStores[2];
    g_bundleFolder = m_oldBundleFolder;
  }
  AppDataFolders(const AppDataFolders&) = delete;
  AppDataFolders& operator=(const AppDataFolders&) = delete;

  const TempDir& tmp() const { return m_tmp; }
  // Folders by their place in the tree, ending in '/'.
  std::string plugins() const { return m_tmp / "plugins/"; }
  std::string settings() const { return m_tmp / "plugins/Dravlin Settings/"; }
  std::string prefs() const { return m_tmp / "prefs/"; }
  std::string prefsLocal() const { return prefs() + "Dravlin/Audio Plug-Ins/QXR/"; }

  // Fresh stores, made on first use and installed as the process-wide ones.
  CAppData& global() { return make(m_global, g_appDataGlobal, [] { return new CAppDataGlobal("Dravlin", "Audio Plug-Ins"); }); }
  CAppData& group() { return make(m_group, g_appDataGroup, [] { return new CAppDataGroup("Dravlin", "Audio Plug-Ins"); }); }
  CAppData& local() {
    return make(m_local, g_appDataLocal, [] { return new CAppDataLocal("Dravlin", "Audio Plug-Ins", "QXR"); });
  }

private:
  template <class Make>
  static CAppData& make(std::unique_ptr<CAppData>& store, CAppData*& global, Make&& create) {
    if (!store) store.reset(create());
    global = store.get();
    return *store;
  }

  TempDir m_tmp;
  FolderOverrides m_overrides;
  CString m_oldBundleFolder;
  CAppData* m_oldStores[3];
  std::unique_ptr<CAppData> m_global, m_group, m_local;
};

} // namespace zel::test
