/*
 * Drives the loop stack through its COM interfaces: entries are pushed with Add, requests go to
 * the manager, and the result is read back from the entries themselves. The stack and the quit
 * flag belong to the process and not to a manager, so a test has to remove the entries it added,
 * or the next one would find them as the innermost loop. The fixture registers the library and
 * clears the quit flag around each test. The last test works without the fixture and looks at the
 * registry before and after unregistering.
 */
#include <gtest/gtest.h>

#include "core/nestbay/tests/NestbaySupport.h"
#include "platform/com/Memory.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"
#include "platform/registry/Registry.h"

namespace {

using nestbay::testing::new_manager;

// The start value -7 is neither 0 nor 1, so a call that returns S_OK without storing anything
// cannot pass for a real answer.
LONG terminate_of(ILoopStackEntry* e) {
  LONG v = -7;
  EXPECT_EQ(e->ShouldTerminate(&v), S_OK);
  return v;
}
// Reading consumes the request, so the number and order of these calls matter: a second call after
// one YieldLoop gives 0.
LONG yield_of(ILoopStackEntry* e) {
  LONG v = -7;
  EXPECT_EQ(e->ShouldYield(&v), S_OK);
  return v;
}
// The object's reference count, read without changing it.
ULONG refs(IUnknown* p) {
  // Release returns the count after its decrement, which is the count before the AddRef. The
  // object must still be alive.
  p->AddRef();
  return p->Release();
}

class LoopStack : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(nestbay::testing::register_nestbay(), S_OK);
    manager = new_manager();
    ASSERT_TRUE(manager);
    manager->ResetApplicationQuit();
  }
  void TearDown() override {
    // TearDown also runs when an ASSERT ended SetUp early, and manager may then be null. The flag
    // is cleared because it outlives this manager and would be seen by the next test.
    if (manager) manager->ResetApplicationQuit();
  }
  fm::ComPtr<ILoopStackManager2> manager;
};

TEST_F(LoopStack, NestedEntriesTakeRequestsInnermostFirst) {
  ILoopStackEntry* outer = nullptr;
  ILoopStackEntry* inner = nullptr;
  ASSERT_EQ(manager->Add(&outer), S_OK);
  ASSERT_EQ(manager->Add(&inner), S_OK);
  // The stack and every manager object are one per process.
  fm::ComPtr<ILoopStackManager2> other = new_manager();

  // The entries were added through `manager` and the request goes through `other`, so it reaches
  // `inner` only if both work on one stack.
  EXPECT_EQ(other->TerminateInnermostLoop(), S_OK);
  EXPECT_EQ(terminate_of(inner), 1);
  EXPECT_EQ(terminate_of(inner), 1);  // stays set
  EXPECT_EQ(terminate_of(outer), 0);

  EXPECT_EQ(manager->YieldInnermostLoop(), S_OK);
  EXPECT_EQ(yield_of(inner), 1);
  EXPECT_EQ(yield_of(inner), 0);  // consumed
  EXPECT_EQ(yield_of(outer), 0);

  // Once the inner loop is gone the outer one is the innermost.
  EXPECT_EQ(manager->Remove(inner), S_OK);
  // The earlier requests went to `inner` alone, so the two 1s read from `outer` below can only
  // come from these calls.
  EXPECT_EQ(manager->YieldInnermostLoop(), S_OK);
  EXPECT_EQ(manager->TerminateInnermostLoop(), S_OK);
  EXPECT_EQ(yield_of(outer), 1);
  EXPECT_EQ(terminate_of(outer), 1);
  EXPECT_EQ(manager->Remove(outer), S_OK);

  EXPECT_EQ(manager->TerminateInnermostLoop(), S_OK);  // empty stack: nothing, S_OK
  EXPECT_EQ(manager->YieldInnermostLoop(), S_OK);
}

TEST_F(LoopStack, ArgumentsAndTheQuitFlag) {
  EXPECT_EQ(manager->DidApplicationQuit(nullptr), E_INVALIDARG);
  // A null entry is accepted as nothing to do, while a null out parameter above is an error.
  EXPECT_EQ(manager->Remove(nullptr), S_OK);

  LONG quit = -7;
  EXPECT_EQ(manager->DidApplicationQuit(&quit), S_OK);
  EXPECT_EQ(quit, 0);
  EXPECT_EQ(manager->SetApplicationQuit(), S_OK);
  // A new manager reads the flag that the first one set: it is shared, and creating a manager does
  // not reset it.
  EXPECT_EQ(new_manager()->DidApplicationQuit(&quit), S_OK);
  EXPECT_EQ(quit, 1);
  EXPECT_EQ(manager->ResetApplicationQuit(), S_OK);
  EXPECT_EQ(manager->DidApplicationQuit(&quit), S_OK);
  EXPECT_EQ(quit, 0);
}

// An Add without an out parameter pushes nothing: no entry nobody can remove captures later requests.
TEST_F(LoopStack, AddWithoutOutParameterPushesNothing) {
  ILoopStackEntry* entry = nullptr;
  ASSERT_EQ(manager->Add(&entry), S_OK);
  EXPECT_EQ(manager->Add(nullptr), E_POINTER);
  EXPECT_EQ(manager->TerminateInnermostLoop(), S_OK);
  // Had the Add with a null pointer pushed an entry, that one would have been innermost and taken
  // the request, and this would read 0.
  EXPECT_EQ(terminate_of(entry), 1);
  EXPECT_EQ(manager->Remove(entry), S_OK);
}

// Remove releases only what it took off the stack: the second Remove of a freed entry and the Remove of an
// entry that was never added touch nothing (the sanitizer build catches a use after free here).
TEST_F(LoopStack, RemoveReleasesOnlyEntriesOnTheStack) {
  ILoopStackEntry* outer = nullptr;
  ILoopStackEntry* inner = nullptr;
  ASSERT_EQ(manager->Add(&outer), S_OK);
  ASSERT_EQ(manager->Add(&inner), S_OK);
  // The stack takes no reference of its own, so the first Remove below drops the count from 1 to 0
  // and frees the entry.
  EXPECT_EQ(refs(inner), 1u);  // the one shared reference
  EXPECT_EQ(manager->Remove(inner), S_OK);
  EXPECT_EQ(manager->Remove(inner), S_OK);  // already freed: found nowhere, not touched

  // This entry comes straight from its class and was never pushed. Its one reference belongs to
  // `stray`; if Remove released it, the object would be gone before the count is read.
  fm::ComPtr<ILoopStackEntry> stray;
  ASSERT_EQ(CoCreateInstance(CLSID_LoopStackEntry, nullptr, CLSCTX_INPROC_SERVER, IID_ILoopStackEntry,
                             stray.put_void()),
            S_OK);
  EXPECT_EQ(manager->Remove(stray.get()), S_OK);
  EXPECT_EQ(refs(stray.get()), 1u);

  // The outer entry was never disturbed.
  EXPECT_EQ(manager->TerminateInnermostLoop(), S_OK);
  EXPECT_EQ(terminate_of(outer), 1);
  EXPECT_EQ(manager->Remove(outer), S_OK);
}

TEST_F(LoopStack, AddThatCannotCreateOrPushReturnsOutOfMemory) {
  ILoopStackEntry* outer = nullptr;
  ASSERT_EQ(manager->Add(&outer), S_OK);

  // The address 0x1 is only a marker and is never dereferenced. It makes the null check below
  // prove that Add cleared the out parameter before it failed.
  ILoopStackEntry* entry = reinterpret_cast<ILoopStackEntry*>(0x1);
  fm::inject_creation_fault(CLSID_LoopStackEntry, E_OUTOFMEMORY);
  EXPECT_EQ(manager->Add(&entry), E_OUTOFMEMORY);
  EXPECT_EQ(entry, nullptr);
  // S_OK lifts the creation fault. The next block needs that, since its Add has to create the
  // entry and fail only at the push.
  fm::inject_creation_fault(CLSID_LoopStackEntry, S_OK);

  {
    // The entry is made, the array cannot grow: the entry is released, not handed out off the stack.
    fm::AllocationFailure fail(0, -1);
    entry = reinterpret_cast<ILoopStackEntry*>(0x1);
    EXPECT_EQ(manager->Add(&entry), E_OUTOFMEMORY);
    EXPECT_EQ(entry, nullptr);
    // Shows that an allocation really was refused, so the E_OUTOFMEMORY comes from the fault set
    // here.
    EXPECT_GT(fm::refused_allocations(), 0);
  }
  // Neither failed Add may leave anything on the stack, so `outer` is still innermost and gets the
  // request.
  EXPECT_EQ(manager->TerminateInnermostLoop(), S_OK);
  EXPECT_EQ(terminate_of(outer), 1);
  // Shrinking when the smaller array cannot be had still removes.
  {
    fm::AllocationFailure fail(0, -1);
    ILoopStackEntry* inner = nullptr;
    // The faults are lifted so that this Add can succeed, then switched on again just for the
    // Remove.
    fm::clear_allocation_faults();
    ASSERT_EQ(manager->Add(&inner), S_OK);
    fm::fail_allocations(0, -1);
    EXPECT_EQ(manager->Remove(inner), S_OK);
  }
  // The request reaches `outer`, which proves that `inner` left the stack although memory was
  // refused during its removal.
  EXPECT_EQ(manager->YieldInnermostLoop(), S_OK);
  EXPECT_EQ(yield_of(outer), 1);
  EXPECT_EQ(manager->Remove(outer), S_OK);
}

TEST_F(LoopStack, LateBoundCallsAndErrorInfo) {
  fm::DispatchDriver driver(fm::ComPtr<IDispatch>(manager.get()));
  struct Case { const char* name; DISPID dispid; };
  // "remove" is in lower case on purpose: names are looked up without regard to case.
  const Case names[] = {{"Add", 1}, {"remove", 2}, {"TerminateInnermostLoop", 3}, {"YieldInnermostLoop", 4},
                        {"SetApplicationQuit", 5}, {"DidApplicationQuit", 6}, {"ResetApplicationQuit", 7},
                        {"YieldBlock", 8}};
  for (const Case& c : names) EXPECT_EQ(fm::dispid_of(manager.get(), c.name), c.dispid) << c.name;

  fm::Variant added;
  // Called by DISPID, Add returns the entry as a VT_DISPATCH result with a reference of its own,
  // besides the one shared with the stack.
  ASSERT_EQ(driver.call(1, {}, &added), S_OK);
  ASSERT_EQ(added.vt, VT_DISPATCH);
  EXPECT_EQ(driver.call("SetApplicationQuit"), S_OK);
  fm::Variant quit;
  EXPECT_EQ(driver.call(6, {}, &quit), S_OK);
  EXPECT_EQ(quit.vt, VT_I4);
  EXPECT_EQ(quit.lVal, 1);

  fm::DispatchDriver entry(fm::ComPtr<IDispatch>(added.pdispVal));
  EXPECT_EQ(driver.call("TerminateInnermostLoop"), S_OK);
  fm::Variant flag;
  EXPECT_EQ(entry.call("ShouldTerminate", {}, &flag), S_OK);
  EXPECT_EQ(flag.lVal, 1);
  // Late-bound Remove gets the entry as a plain IDispatch pointer and has to find the same object
  // on the stack.
  fm::Variant arg(added);
  EXPECT_EQ(driver.call("Remove", std::span<const VARIANT>(static_cast<const VARIANT*>(&arg), 1)), S_OK);

  // The entry is off the stack by now and the stack's reference is released. It can still be
  // queried because `added` holds its own.
  auto support = fm::ComPtr<IUnknown>(added.pdispVal).query<ISupportErrorInfo>();
  ASSERT_TRUE(support);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_ILoopStackEntry), S_OK);
  EXPECT_EQ(support->InterfaceSupportsErrorInfo(IID_IDispatch), S_FALSE);
  // Manager answers both of its interfaces by one pointer.
  EXPECT_EQ(manager.query<ILoopStackManager>().get(), static_cast<ILoopStackManager*>(manager.get()));
}

TEST(NestbayRegistration, ClassesGoTheTypeLibraryStays) {
  ASSERT_EQ(nestbay::testing::register_nestbay(), S_OK);
  const std::string manager_key = "CLSID\\" + fm::guid_string(CLSID_LoopStackManager);
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, manager_key, ""), "LoopStackManager Class");
  EXPECT_EQ(fm::reg::read_string(HKEY_CLASSES_ROOT, manager_key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, manager_key + "\\Programmable"));
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(LIBID_NESTBAYLib) + "\\2.0"));

  struct Case { const char16_t* name; CLSID clsid; };
  // Besides the names given in the class descriptions, registration also provides them without the
  // final number and in the form library.class; each must lead to the same class.
  const Case names[] = {{u"LoopStackManager.LoopStackManager.2", CLSID_LoopStackManager},
                        {u"LoopStackManager.LoopStackManager", CLSID_LoopStackManager},
                        {u"LoopStackEntry.LoopStackEntry.1", CLSID_LoopStackEntry},
                        {u"LoopStackEntry.LoopStackEntry", CLSID_LoopStackEntry},
                        {u"NESTBAYLib.LoopStackManager", CLSID_LoopStackManager}};
  for (const Case& c : names) {
    CLSID found{};
    EXPECT_EQ(CLSIDFromProgID(c.name, &found), S_OK);
    EXPECT_EQ(found, c.clsid);
  }

  ASSERT_EQ(fm::register_library(nestbay::testing::built_library("Nestbay"), /*unregister=*/true), S_OK);
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, manager_key));
  EXPECT_FALSE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "LoopStackManager.LoopStackManager"));
  EXPECT_TRUE(fm::reg::key_exists(HKEY_CLASSES_ROOT, "TypeLib\\" + fm::guid_string(LIBID_NESTBAYLib) + "\\2.0"));
  fm::ComPtr<IUnknown> none;
  // With its key gone the class cannot be created any more, although the type library is still
  // registered.
  EXPECT_EQ(CoCreateInstance(CLSID_LoopStackManager, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, none.put_void()),
            REGDB_E_CLASSNOTREG);
}

}  // namespace
