#pragma once
// The plug-in module's class factory as the host sees it: factory
// information and a short list of classes, each with its information and a
// create function. Answers IPluginFactory, IPluginFactory2 and
// IPluginFactory3; the unicode class information is the 8-bit text widened
// byte by byte. Reference counted: the last release runs the release hook,
// so that the module can forget its pointer, then deletes the factory.
//
// [main thread] Hosts create, query and release the factory on their main
// thread; the reference count alone is atomic.

#include <atomic>
#include <cstdint>

#include "pluginterfaces/base/ipluginbase.h"

namespace zel {

class CPluginFactory : public Steinberg::IPluginFactory3 {
public:
  // A class's create function: a new object with one reference, or null.
  using CreateFunction = Steinberg::FUnknown* (*)(void* context);
  static constexpr int32_t kMaxClasses = 4;

  // One reference, owned by the caller. onLastRelease, when given, runs
  // just before the factory is deleted.
  CPluginFactory(const Steinberg::PFactoryInfo& info, void (*onLastRelease)(CPluginFactory*) = nullptr);

  // False when the list is full or the class id is taken.
  bool registerClass(const Steinberg::PClassInfo2& info, CreateFunction create, void* context);

  // FUnknown
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
  Steinberg::uint32 PLUGIN_API addRef() override;
  Steinberg::uint32 PLUGIN_API release() override;

  // IPluginFactory: a bad index or a null record gives kInvalidArgument.
  Steinberg::tresult PLUGIN_API getFactoryInfo(Steinberg::PFactoryInfo* info) override;
  Steinberg::int32 PLUGIN_API countClasses() override;
  Steinberg::tresult PLUGIN_API getClassInfo(Steinberg::int32 index, Steinberg::PClassInfo* info) override;
  // An unknown class id gives kNoInterface, a class without the asked
  // interface kNoInterface (the new object is released again), a failed
  // create kOutOfMemory; *obj is null after every failure.
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::FIDString cid, Steinberg::FIDString iid, void** obj) override;
  // IPluginFactory2
  Steinberg::tresult PLUGIN_API getClassInfo2(Steinberg::int32 index, Steinberg::PClassInfo2* info) override;
  // IPluginFactory3
  Steinberg::tresult PLUGIN_API getClassInfoUnicode(Steinberg::int32 index, Steinberg::PClassInfoW* info) override;
  // Kept with a reference until the next call or the factory's end.
  Steinberg::tresult PLUGIN_API setHostContext(Steinberg::FUnknown* context) override;
  // The context last set; null when none.
  Steinberg::FUnknown* getHostContext() const { return m_hostContext; }

private:
  struct SClass {
    Steinberg::PClassInfo2 info;
    CreateFunction create;
    void* context;
  };

  virtual ~CPluginFactory();

  std::atomic<uint32_t> m_refs{1};
  Steinberg::PFactoryInfo m_info;
  SClass m_classes[kMaxClasses];
  int32_t m_count = 0;
  Steinberg::FUnknown* m_hostContext = nullptr;
  void (*m_onLastRelease)(CPluginFactory*);
};

// Copies text into a fixed field of size bytes, cut to size - 1 and always
// terminated; null text gives an empty field.
void copyFieldText(char* field, int32_t size, const char* text);

} // namespace zel
