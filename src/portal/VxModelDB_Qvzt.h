#pragma once

#include "VxModelDB.h"

#include <QDateTime>
#include <QStringList>
#include <QVariantList>
#include <initializer_list>
#include <optional>
#include <utility>

// The application database "Halvore.vxFU": the portal's board articles and
// tasks. Constructing it finds the file in the data folder, creates it with
// its schema on first use or checks and opens it; a file or folder that
// cannot be written, or a file that cannot be opened, ends the program after
// its message.
//
// The GetAll... queries never fail to their caller: an error gives an empty
// row list, the same as finding nothing. The pages use the reads below them,
// which tell a failure from finding nothing. Inserts report failure and
// leave no row.
class VxModelDB_Qvzt : public VxModelDB
{
    Q_OBJECT
public:
    // The rows a read found, or nothing when the database could not be read
    // (another program holds it locked, the file is damaged).
    using Rows = std::optional<QList<Dictionary>>;

    // The file lives in the program's data folder.
    explicit VxModelDB_Qvzt(VxView *view, QObject *parent = nullptr);
    // The file lives in the given folder.
    VxModelDB_Qvzt(VxView *view, const QString &dataFolder, QObject *parent = nullptr);

    // Builds the file complete under a name of its own beside the database
    // and then gives it the database's name: 0600 in a 0700 folder.
    void CreateEmptyDatabase() override;
    QString DBName() const override;
    // Copies the database to "<name>-<yyyy-MM-dd>.vxFB" beside it, or to
    // "<name>-<n>-<yyyy-MM-dd>.vxFB" with the first n from 1 to 100 whose
    // file does not exist yet.
    void BackupDBFile() override;

    virtual QString GetPrefsValue(const QString &name);
    virtual bool SetPrefsValue(const QString &name, const QString &value);
    virtual void CreateDefaultItems();
    virtual QList<Dictionary> GetAllEnabledProducts();
    virtual QList<Dictionary> GetAllArticles();
    virtual bool NewBoardArticle(const QString &title, const QString &teaser, const QString &fullText,
                                 const QString &docURL, const QString &imageURL);
    // Row ids are the text the caller decoded: "7" finds row 7, a text that
    // is no number finds nothing.
    virtual QList<Dictionary> GetAllArticlesUsingID(const QString &rowID);
    virtual QList<Dictionary> GetAllTasks();
    virtual QList<Dictionary> GetAllTasksUsingID(const QString &rowID);
    virtual bool NewTaskRecord(const QString &title, const QString &teaser, const QString &description,
                               const QString &owner, const QString &delegate);
    // Stores the five texts of an edited task, and the time of the change
    // as its update date, in a transaction of its own; false, with nothing
    // changed, when the database refuses.
    virtual bool UpdateTaskRecord(const QString &rowID, const QString &title, const QString &teaser,
                                  const QString &description, const QString &owner, const QString &delegate);
    // Names match without ASCII letter case; "%" and "_" in a name are
    // plain characters.
    virtual QList<Dictionary> GetAllTasksOwnedBy(const QString &name);
    virtual QList<Dictionary> GetAllTasksDelegatedTo(const QString &name);

    // What the lists show of each row, never the long texts, so that a list
    // costs the same however long the articles are: "rowid" and "title" of
    // the articles; "rowid", "title", "owner" and "delegate" of the tasks.
    // In the order the tables keep them, at most limit rows (-1: all).
    virtual Rows ArticleTitles(int limit = -1);
    virtual Rows TaskTitles(int limit = -1);
    // Names match as GetAllTasksOwnedBy says.
    virtual Rows TaskTitlesOwnedBy(const QString &name);
    virtual Rows TaskTitlesDelegatedTo(const QString &name);
    // Every column of the row with the id (none or one row).
    virtual Rows ArticleUsingID(const QString &rowID);
    virtual Rows TaskUsingID(const QString &rowID);
    // Whether the last write failed because another program held the
    // database locked: it may go through a moment later. Asked right after
    // the write, as the next statement's outcome takes its place.
    bool WriteWasRefusedBusy() const;

    // The schema's create statements, in the order they run.
    static const QStringList &SchemaStatements();
    // The creation time written with a new article (and the update time of
    // an edited task): whole seconds since
    // 1 January 1904, local time, as decimal text.
    static QString CreationTimeText(const QDateTime &when);

private:
    Rows Read(const QString &sql, const QVariantList &values = {});
    QList<Dictionary> Select(const QString &sql, const QVariantList &values = {});
    // The given columns of the tasks whose column holds the name (matched
    // as GetAllTasksOwnedBy says).
    Rows ReadTasksNamed(const QString &columns, const char *column, const QString &name);
    // Inserts one row of packed texts in a transaction of its own.
    bool InsertPacked(const QString &table, std::initializer_list<std::pair<const char *, QString>> columns);
    bool CreateSchema();
    // An existing file gets the tables it lacks, and the status list says so;
    // what an interrupted creation left beside it goes.
    void CompleteSchema() override;
};
