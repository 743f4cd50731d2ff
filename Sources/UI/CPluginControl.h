#pragma once
// "ui:plugin-control" (found as "ui.plugin-control"): turns the editor's
// commands "on-ab", "on-copy" and "on-reset" into the shadow-preset and
// default-preset requests of a registry of the audio side, and hands that
// side the user's default preset: the local store's item "default-preset"
// ("aprs", one preset), read at set-up and again whenever it is stored.
// "set-default-preset" sets the registry's reset values only.
//
// Without "param-registry" nothing is ever sent. A missing or unreadable
// item keeps the preset held before.
//
// [main thread] Everything, except CDefPresetListener::onUpdate ([any
// thread]), which only posts "default-preset-update" to the bridge.

#include <cstdint>
#include <memory>

#include "Audio/CAudioPreset.h"
#include "Core/CAppDataListener.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CAudioInterfaceClient.h"

namespace zel {

class CPluginControl : public CObject, public CParamInterfaceRegistryListener {
public:
  class CDefPresetListener : public CAppDataListener<CPluginControl> {
  public:
    using CAppDataListener::CAppDataListener;
    ~CDefPresetListener() override { attach(nullptr, 0); }
    // [any thread]
    void onUpdate(const CUpdate* update) override;
  };

  CPluginControl() = default;
  static CObject* create();
  // CObject's table, then "on-ab", "on-copy", "on-reset" and
  // "default-preset-update".
  static void registerHandlers(CClassTable& table);

  // Binds "interface-client" (required), reads the item, then registers the
  // registry listener, which sends the preset read at once.
  [[nodiscard]] CError* init() override;
  // Follows the item.
  [[nodiscard]] CError* initChilds() override;

  // Reads the item; the held preset changes only when it reads whole.
  void loadDefaultPreset();
  // "set-default-preset" when there is a listener and a preset.
  virtual void sendDefaultPreset();
  void registryListenStarted() override { sendDefaultPreset(); }

  [[nodiscard]] virtual CError* onAb();
  [[nodiscard]] virtual CError* onCopy();
  [[nodiscard]] virtual CError* onReset();
  [[nodiscard]] virtual CError* onDefaultPresetUpdate();

  bool hasDefaultPreset() const { return hasDefault; }
  // -1 while there is no registry listener.
  int32_t getListenerId() const { return listenerId; }
  const CAudioPreset* getDefaultPreset() const { return defaultPreset.get(); }

protected:
  ~CPluginControl() override;
  void unlinkAll() override;

private:
  int32_t listenerId = -1;
  CTarget<CAudioInterfaceClient*> client;
  CDefPresetListener listener{this};
  std::unique_ptr<CAudioPreset> defaultPreset;
  bool hasDefault = false;
};

} // namespace zel
