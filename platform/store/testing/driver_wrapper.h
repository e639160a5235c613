/*
 * Forwards Driver calls through one pointer, m_target, whether the wrapper owns the target or only
 * borrows it. Nothing is cached here: results, error text, open state and transaction state are
 * asked of the target each time. Calls the target makes on itself do not come back through the
 * wrapper, so an override sees only what is called on the wrapper.
 */
#pragma once
// A driver that hands every call to another, for tests: a test derives from it and overrides
// only the calls it makes fail or watches, the rest reaching a real store unchanged.

#include <memory>
#include <utility>

#include "platform/store/driver.h"

namespace store::testing {

// An override that invents a failure without forwarding leaves ErrorText and ErrorCode answering
// for the target's own last state; a test that reads those must override them too.
class DriverWrapper : public Driver {
public:
    // Borrows the target, which must outlive the wrapper.
    explicit DriverWrapper(Driver& target) : m_target(&target) {}
    // Takes ownership; the pointer must not be null, because the forwarding methods dereference
    // m_target without a check.
    explicit DriverWrapper(std::unique_ptr<Driver> owned)
        : m_owned(std::move(owned)), m_target(m_owned.get()) {}

    // Lets a test act on the store directly, past any override. The method is const, yet the
    // driver it returns can be changed.
    Driver& Target() const { return *m_target; }

    void SetName(std::string_view name) override { m_target->SetName(name); }
    std::string FullName() const override { return m_target->FullName(); }
    Result SetOption(std::string_view option) override { return m_target->SetOption(option); }
    void SetWait(std::chrono::milliseconds wait) override { m_target->SetWait(wait); }
    void StartOpen() override { m_target->StartOpen(); }
    Result Open(Access access) override { return m_target->Open(access); }
    Result Create() override { return m_target->Create(); }
    Result RegainWrite() override { return m_target->RegainWrite(); }
    void Close() override { m_target->Close(); }
    bool IsOpen() const override { return m_target->IsOpen(); }
    bool IsReadOnly() const override { return m_target->IsReadOnly(); }
    Result Add(const void* record) override { return m_target->Add(record); }
    Result Reserve(const void* record) override { return m_target->Reserve(record); }
    Result ReserveNext(void* record) override { return m_target->ReserveNext(record); }
    Result Update(const void* record) override { return m_target->Update(record); }
    Result Delete(const void* record) override { return m_target->Delete(record); }
    Result Get(std::int64_t id, void* record) override { return m_target->Get(id, record); }
    // The target fills the caller's rows in place, so an override can call this version first and
    // then alter what it returned.
    Result ReadPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows) override {
        return m_target->ReadPage(key, from, arg, count, rows);
    }
    Result Fetch(std::string_view position, void* record) override {
        return m_target->Fetch(position, record);
    }
    std::string Position(int key, const void* record) const override {
        return m_target->Position(key, record);
    }
    Result KeyRange(int key, std::string& low, std::string& high) override {
        return m_target->KeyRange(key, low, high);
    }
    Result ReadAtEach(const std::vector<std::int64_t>& ids, std::vector<Row>& rows) override {
        return m_target->ReadAtEach(ids, rows);
    }
    std::string KeyOf(int key, const void* record) const override {
        return m_target->KeyOf(key, record);
    }
    bool KeyPrefix(int key, std::string_view typed, std::string& from,
                   std::string& to) const override {
        return m_target->KeyPrefix(key, typed, from, to);
    }
    bool LetterAccented(int key, std::string_view letter) const override {
        return m_target->LetterAccented(key, letter);
    }
    bool BeginsWithLetter(int key, const void* record, std::string_view letter) const override {
        return m_target->BeginsWithLetter(key, record, letter);
    }
    std::string CollationName() const override { return m_target->CollationName(); }
    bool RebuiltAtOpen() const override { return m_target->RebuiltAtOpen(); }
    void Unwatch() override { m_target->Unwatch(); }
    bool OthersChanged() override { return m_target->OthersChanged(); }
    Result Begin(std::chrono::milliseconds wait) override { return m_target->Begin(wait); }
    // An override that returns without forwarding leaves the target's transaction open, and
    // InTransaction goes on reporting the target's view.
    Result Commit() override { return m_target->Commit(); }
    Result Rollback() override { return m_target->Rollback(); }
    bool InTransaction() const override { return m_target->InTransaction(); }
    Result RebuildKeys() override { return m_target->RebuildKeys(); }
    const std::string& ErrorText() const override { return m_target->ErrorText(); }
    int ErrorCode() const override { return m_target->ErrorCode(); }
    const Layout& GetLayout() const override { return m_target->GetLayout(); }

private:
    // Null when the target is borrowed. Must stay declared before m_target: members are
    // initialised in declaration order, and the owning constructor reads m_owned to set m_target.
    std::unique_ptr<Driver> m_owned;
    Driver* m_target;
};

}  // namespace store::testing
