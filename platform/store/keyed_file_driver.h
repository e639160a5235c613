/*
 * Lets code written against Driver work on a KeyedFile. Each override passes its arguments
 * unchanged to the same-named method of the file and hands back the result, so the adapter adds no
 * locking, checks or state beyond one reference. Errors, transactions and open state therefore
 * live in the KeyedFile, and calls made on it directly show through the driver too. SqliteDriver
 * is the same adapter with the file stored inside it.
 */
#pragma once
// The file on disk behind the driver interface: KeyedFileDriver fronts a KeyedFile that lives
// elsewhere (a test's stand-in, say); SqliteDriver owns its own.

#include <utility>

#include "platform/store/driver.h"
#include "platform/store/keyed_file.h"

namespace store {

class KeyedFileDriver : public Driver {
public:
    // Only binds the reference and does not open the file. The caller keeps ownership, and the
    // file must outlive this driver.
    explicit KeyedFileDriver(KeyedFile& file) : m_file(file) {}
    KeyedFile& File() { return m_file; }

    void SetName(std::string_view name) override { m_file.SetName(name); }
    std::string FullName() const override { return m_file.FullName(); }
    Result SetOption(std::string_view option) override { return m_file.SetOption(option); }
    void SetWait(std::chrono::milliseconds wait) override { m_file.SetWait(wait); }
    Result Open(Access access) override { return m_file.Open(access); }
    Result Create() override { return m_file.Create(); }
    Result RegainWrite() override { return m_file.RegainWrite(); }
    void Close() override { m_file.Close(); }
    bool IsOpen() const override { return m_file.IsOpen(); }
    bool IsReadOnly() const override { return m_file.IsReadOnly(); }
    Result Add(const void* record) override { return m_file.Add(record); }
    Result Reserve(const void* record) override { return m_file.Reserve(record); }
    Result ReserveNext(void* record) override { return m_file.ReserveNext(record); }
    Result Update(const void* record) override { return m_file.Update(record); }
    Result Delete(const void* record) override { return m_file.Delete(record); }
    Result Get(std::int64_t id, void* record) override { return m_file.Get(id, record); }
    Result ReadPage(int key, PageFrom from, std::string_view arg, int count,
                    std::vector<Row>& rows) override {
        return m_file.ReadPage(key, from, arg, count, rows);
    }
    Result Fetch(std::string_view position, void* record) override {
        return m_file.Fetch(position, record);
    }
    std::string Position(int key, const void* record) const override {
        return m_file.Position(key, record);
    }
    Result KeyRange(int key, std::string& low, std::string& high) override {
        return m_file.KeyRange(key, low, high);
    }
    // A key number outside the layout gives an empty string. An Int32 field comes back as decimal
    // text, so 42 gives "42"; a no-case text key comes back in its stored form, not as typed.
    std::string KeyOf(int key, const void* record) const override {
        return m_file.KeyOf(key, record);
    }
    // Returns false and leaves `from` and `to` untouched for key 0, a key outside the layout, or
    // one that is not no-case, so test the result before using the range.
    bool KeyPrefix(int key, std::string_view typed, std::string& from,
                   std::string& to) const override {
        return m_file.KeyPrefix(key, typed, from, to);
    }
    bool LetterAccented(int key, std::string_view letter) const override {
        return m_file.LetterAccented(key, letter);
    }
    bool BeginsWithLetter(int key, const void* record, std::string_view letter) const override {
        return m_file.BeginsWithLetter(key, record, letter);
    }
    std::string CollationName() const override { return m_file.CollationName(); }
    // True only when the last open itself made the no-case keys again and that write succeeded;
    // finding them already made by another copy leaves it false.
    bool RebuiltAtOpen() const override { return m_file.RebuiltAtOpen(); }
    void Unwatch() override { m_file.Unwatch(); }
    bool OthersChanged() override { return m_file.OthersChanged(); }
    Result Begin(std::chrono::milliseconds wait) override { return m_file.Begin(wait); }
    Result Commit() override { return m_file.Commit(); }
    Result Rollback() override { return m_file.Rollback(); }
    bool InTransaction() const override { return m_file.InTransaction(); }
    Result RebuildKeys() override { return m_file.RebuildKeys(); }
    const std::string& ErrorText() const override { return m_file.ErrorText(); }
    int ErrorCode() const override { return m_file.ErrorCode(); }
    const Layout& GetLayout() const override { return m_file.GetLayout(); }
    std::vector<std::string> OrderedReadSql() const override { return m_file.OrderedReadSql(); }

private:
    KeyedFile& m_file;
};

namespace detail {
// A base class rather than a member of SqliteDriver, because bases are constructed before members
// and KeyedFileDriver needs a file to bind to.
struct HeldKeyedFile {
    explicit HeldKeyedFile(Layout layout) : held(std::move(layout)) {}
    KeyedFile held;
};
}  // namespace detail

// The order of the bases matters: C++ constructs them as listed here, whatever the initializer
// list says, so `held` exists before KeyedFileDriver takes its reference, and is destroyed after
// it.
class SqliteDriver : private detail::HeldKeyedFile, public KeyedFileDriver {
public:
    explicit SqliteDriver(Layout layout)
        : detail::HeldKeyedFile(std::move(layout)), KeyedFileDriver(held) {}
};

}  // namespace store
