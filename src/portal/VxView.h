#pragma once

class VxModel;

// Whoever shows a model's rows and wants to hear when they change.
class VxView
{
public:
    virtual ~VxView() = default;
    // Rows were added to the model or removed from it.
    virtual void RecordsChanged(VxModel *model) = 0;
    // A value of a row changed.
    virtual void RecordChanged(VxModel *model) = 0;
};
