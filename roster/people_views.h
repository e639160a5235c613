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

    void SetOrder(int key) override { m_key = key; }
    classes::KeyValue KeyOf(const std::string& record) override;
    std::string PositionOf(const std::string& record) override;
    bool Read(Seek seek, const std::string& position, int n,
              std::vector<classes::ViewRow>& rows) override;
    bool ReadAtKey(const classes::KeyValue& key, int n,
                   std::vector<classes::ViewRow>& rows) override;
    void TypedRange(const std::string& typed, classes::KeyValue& from,
                    classes::KeyValue& to) override;
    bool Bounds(classes::KeyValue& low, classes::KeyValue& high) override;
    bool Reget(const std::string& position) override;
    bool Prime() override;
    std::string Buffer() override { return m_file.SaveBuffer(); }

private:
    bool page(store::PageFrom from, std::string_view arg, int n,
              std::vector<classes::ViewRow>& rows);

    classes::FileManager& m_file;
    int m_key = KeyId;
};

class PeopleFormFile : public classes::FormFile {
public:
    PeopleFormFile(classes::FileManager& file, classes::RelationManager& relation)
        : m_file(file), m_relation(relation) {}

    void SaveBuffer() override { m_copy = m_file.SaveBuffer(); }
    bool BufferChanged() override { return !m_file.EqualBuffer(m_copy); }
    Result Insert() override;
    Result Update() override;
    Result Delete() override;
    Result InsertAsNew() override;
    bool CancelAutoInc() override;

private:
    classes::FileManager& m_file;
    classes::RelationManager& m_relation;
    std::string m_copy;
};

}  // namespace roster
