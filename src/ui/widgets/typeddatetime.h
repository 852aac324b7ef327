#pragma once
// Dates and times typed as a whole: with the field's text selected (as it is on entering the
// field), "20240305", "2024-03-05" or "2024/3/5" give 2024-03-05 and "0930" or "9:30" give 09:30,
// without choosing the year, month or day first. Text that makes no date keeps the old value.

class QDateTimeEdit;

namespace velora::ui {

void AcceptTypedDateTime(QDateTimeEdit* edit);

}  // namespace velora::ui
