/*
 * Turns Python integers into literals, weights and decimal text, passing each value through as_int
 * first, so that a float raises TypeError in every conversion.
 */
#include "convert.h"

#include <string>

#include "formula/formula.h"

namespace py = pybind11;

namespace minfalse::python {

namespace {

// The integer behind number, as the language's own int() would take it
// (bool and numpy integers too, not floats).
py::int_ as_int(py::handle number) {
    PyObject* index = PyNumber_Index(number.ptr());
    if (index == nullptr) throw py::error_already_set();
    // PyNumber_Index returns a new reference, which is taken over here; one more increment would
    // leak it.
    return py::reinterpret_steal<py::int_>(index);
}

}  // namespace

int32_t to_literal(py::handle number) {
    py::int_ value = as_int(number);
    int overflow = 0;
    long long lit = PyLong_AsLongLongAndOverflow(value.ptr(), &overflow);
    // -1 is also a valid literal, so only a pending exception marks a failure; an overflow sets
    // the flag and no exception.
    if (lit == -1 && PyErr_Occurred()) throw py::error_already_set();
    // 2^31 fits long long and fails the range test, while 2^70 is caught by overflow.
    if (overflow != 0 || lit < INT32_MIN || lit > INT32_MAX)
        throw py::value_error("literal " + std::string(py::str(value)) + " is beyond the largest variable, " +
                              std::to_string(MAX_VARS - 1));
    return static_cast<int32_t>(lit);
}

std::vector<int32_t> to_literals(py::handle literals) {
    std::vector<int32_t> out;
    for (py::handle lit : py::iter(literals)) out.push_back(to_literal(lit));
    return out;
}

uint64_t to_weight(py::handle number) {
    py::int_ value = as_int(number);
    if (PyObject_RichCompareBool(value.ptr(), py::int_(0).ptr(), Py_LT) == 1)
        throw py::value_error("negative weight " + std::string(py::str(value)));
    unsigned long long weight = PyLong_AsUnsignedLongLong(value.ptr());
    if (weight == static_cast<unsigned long long>(-1) && PyErr_Occurred()) {
        // Python's OverflowError is cleared before str() runs and ValueError takes its place.
        PyErr_Clear();
        throw py::value_error("weight " + std::string(py::str(value)) + " is beyond 2^63 - 1");
    }
    return weight;
}

std::string to_decimal(py::handle number) { return std::string(py::str(as_int(number))); }

}  // namespace minfalse::python
