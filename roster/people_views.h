/*
 * Adapts one file manager to the two interfaces the windows work through: a browse view that reads
 * pages of people in a chosen order, and a form file that saves, compares and writes the record
 * being edited. Many of the methods just forward to the managers. Both classes keep references, so
 * the managers must outlive them. Views and forms given the same manager share its record buffer.
 */
#pragma once
// The browse view and the form's files over the thread's people file managers.

#include <string>

#include "platform/classes/browse_manager.h"
#include "platform/classes/file_manager.h"
#include "platform/classes/relation_manager.h"
#include "platform/classes/update_form.h"
#include "roster/people_record.h"

namespace roster {

// PeopleView: the records of the people file in the order of one key, fields 1 to 4, no filter.
class PeopleView : public classes::BrowseView {
public:
    explicit PeopleView(classes::FileManager& file) : m_file(file) {}

    // Only stores the key number. Nothing is read here, so rows the caller already holds stay in
    // the old order until it reads again.
    void SetOrder(int key) override { m_key = key; }
    classes::KeyValue KeyOf(const std::string& record) override;
    std::string PositionOf(const std::string& record) override;
    classes::FileResult Read(store::PageFrom from, const std::string& position, int n,
                             std::vector<store::Row>& rows) override;
    classes::FileResult ReadAtKey(const classes::KeyValue& key, int n,
                                  std::vector<store::Row>& rows) override;
    void TypedRange(const std::string& typed, classes::KeyValue& from,
                    classes::KeyValue& to) override;
    bool AccentedLetter(const std::string& letter) override;
    bool BeginsWithLetter(const std::string& record, const std::string& letter) override;
    classes::FileResult Bounds(classes::KeyValue& low, classes::KeyValue& high) override;
    std::vector<std::string> SampleKeys(int count) override;
    classes::FileResult Reget(const std::string& position) override;
    classes::FileResult SameAsShown(const std::string& shown) override {
        return m_file.SameAsShown(shown);
    }
    bool Changed() override { return m_file.OthersChanged(); }
    classes::FileResult Current(const std::string& record, std::string& now) override;
    classes::FileResult Prime() override;
    std::string Buffer() override { return m_file.SaveBuffer(); }
    bool OpenFailed() override { return m_file.OpenFailed(); }
    classes::FileResult Reopen(bool report) override { return m_file.Reopen(report); }
    std::string WriteRefusal() override { return m_file.WriteRefusal(); }
    bool WriteMayReturn() override { return m_file.WriteMayReturn(); }
    classes::FileResult RetryWrite() override { return m_file.RetryWrite(); }

private:
    [[nodiscard]] classes::FileResult page(store::PageFrom from, std::string_view arg, int n,
                                           std::vector<store::Row>& rows);

    // Not owned. Write retries and reopening act on this same manager, not on a state kept by the
    // view.
    classes::FileManager& m_file;
    // Identifier order holds until SetOrder is called.
    int m_key = KeyId;
};

class PeopleFormFile : public classes::FormFile {
public:
    // Both arguments must serve the same file: the copy is taken and compared through the first,
    // while inserts, updates and deletes go through the second.
    PeopleFormFile(classes::FileManager& file, classes::RelationManager& relation)
        : m_file(file), m_relation(relation) {}

    // Sets the baseline for BufferChanged, so call it once the record is loaded and before the
    // user edits; a later call replaces the baseline.
    void SaveBuffer() override { m_copy = m_file.SaveBuffer(); }
    bool BufferChanged() override { return !m_file.EqualBuffer(m_copy); }
    classes::FileResult Insert() override { return m_relation.Insert(); }
    classes::FileResult Update() override { return m_relation.Update(); }
    classes::FileResult Delete() override { return m_relation.Delete(); }
    classes::FileResult InsertAsNew() override;
    classes::FileResult CancelAutoInc() override { return m_file.CancelAutoInc(); }

private:
    classes::FileManager& m_file;
    classes::RelationManager& m_relation;
    std::string m_copy;
};

}  // namespace roster
