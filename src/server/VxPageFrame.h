#pragma once

#include <QString>

struct VxPageRequest;

// The common frame of every page: fills the placeholders of a page body
// ("[[head]]", "[[foot]]", "[[host]]", ...) in a fixed order, so that each
// step inserts only placeholders of later steps. Placeholder names compare
// without letter case; a placeholder no step names stays as written.
class VxPageFrame
{
public:
    static QString Fill(const QString &body, VxPageRequest &request);

    // The document head up to the open content area, and the foot that
    // closes it; both still hold the frame's inner placeholders.
    static QString Head();
    static QString Foot();

    // A request's query made safe for an attribute value ("[[self]]").
    static QString QueryForAttribute(const QString &query);
    // The split-view controls for the page of the given query.
    static QString SplitControls(const QString &query, bool horizontal, bool vertical);
};
