/*
 * The Python module mexo over the library (mexo_api.h): Index.build and
 * Index.load open an index on a dataset, Index.workload gives the queries a
 * run draws, Index.query answers one.  Every library error is raised as a
 * subclass of mexo.Error (by its code) carrying the library's message.  An
 * Index holds its library index until close() or its end; several may be
 * open at once.
 */
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <string>
#include <vector>

#include "mexo_api.h"

namespace py = pybind11;

/* The exception classes: mexo.Error and one subclass per kind of error. */
static PyObject* error_base;
// One row ties a library error code to a Python class. The type field stays null until make_errors
// fills it at import, and raise reads it from then on.
typedef struct error_class {
    error_code_t code;
    const char* name;  /* under mexo. */
    PyObject** also;   /* the built-in class it is also a subclass of */
    PyObject* type;    /* made by make_errors */
} error_class_t;

// A code without a row here, such as the ERR_INTERNAL that query uses, is raised as plain
// mexo.Error. The built-ins are held by address because their pointers are read only when
// make_errors runs.
static error_class_t error_classes[] = {
    {ERR_INPUT, "InputError", &PyExc_OSError, nullptr},
    {ERR_WRITE, "OutputError", &PyExc_OSError, nullptr},
    {ERR_ARGUMENT, "ArgumentError", &PyExc_ValueError, nullptr},
    {ERR_KEYWORD, "ArgumentError", &PyExc_ValueError, nullptr}, /* the same class: made once */
    {ERR_STATE, "StateError", &PyExc_RuntimeError, nullptr},
};

// Turns a library error into a C++ exception that pybind11 hands back to Python. It never returns,
// so callers release what they hold before calling it and may use their results unchecked after
// it.
[[noreturn]] static void raise(const mexo_error_t& err)
{
    PyObject* type = error_base;
    for (const error_class_t& c : error_classes)
        if (c.code == err.code)
            type = c.type;
    // The Python error must be set first: error_already_set takes over the pending error when it
    // is constructed.
    PyErr_SetString(type, err.message);
    throw py::error_already_set();
}

// Every value other than the two limit codes reads as "ok".
static const char* stop_name(int stop)
{
    return stop == MEXO_STOP_TIME ? "time-limit" : stop == MEXO_STOP_MEMORY ? "memory-limit" : "ok";
}

/* An answer as Python holds it: the objects' set is given back at once. */
struct py_answer {
    std::vector<int> ids;
    double cost;
    double seconds;
    std::string status;
    double query_memory_mb;
    double index_memory_mb;
};

// Owns one library index; a null idx means closed. Python receives the wrapper as a heap pointer
// from built or loaded and deletes it with the Python object.
struct py_index {
    mexo_index_t* idx = nullptr;

    // First step shared by built and loaded: it opens the dataset without a tree step. The wrapper
    // is allocated only after the open succeeds, so a failure here leaves nothing to delete.
    static py_index* open(const std::string& loc, const std::string& doc, int dim, int obj_n)
    {
        mexo_dataset_t d = {loc.c_str(), doc.c_str(), dim, obj_n, nullptr};
        mexo_error_t err;
        mexo_index_t* idx = mexo_index_open(&d, &err);
        if (idx == nullptr)
            raise(err);
        py_index* p = new py_index();
        p->idx = idx;
        return p;
    }

    /* The index is closed when the tree step fails, so that another can be opened. */
    static py_index* built(const std::string& loc, const std::string& doc, int dim, int obj_n)
    {
        py_index* p = open(loc, doc, dim, obj_n);
        mexo_error_t err;
        if (!mexo_index_build(p->idx, &err)) {
            // Deleting the wrapper closes the library index through the destructor; it has to come
            // before raise, which leaves by exception.
            delete p;
            raise(err);
        }
        return p;
    }

    // Same sequence as built, but the tree comes from a file, and a failed load also discards the
    // opened index.
    static py_index* loaded(const std::string& loc, const std::string& doc, const std::string& tree, int dim,
                            int obj_n)
    {
        py_index* p = open(loc, doc, dim, obj_n);
        mexo_error_t err;
        if (!mexo_index_load(p->idx, tree.c_str(), &err)) {
            delete p;
            raise(err);
        }
        return p;
    }

    // The gate that save, workload, query and info pass through: after close it raises StateError,
    // which Python code can also catch as RuntimeError, instead of handing the library a null
    // index.
    mexo_index_t* live()
    {
        if (idx == nullptr) {
            mexo_error_t err;
            error_set(&err, ERR_STATE, "the index is closed.");
            raise(err);
        }
        return idx;
    }

    void save(const std::string& tree)
    {
        mexo_error_t err;
        if (!mexo_index_save(live(), tree.c_str(), &err))
            raise(err);
    }

    py::list workload(int q_key_n, int q_set_size, int low, int high, unsigned seed)
    {
        mexo_workload_settings_t s = {q_key_n, q_set_size, low, high, seed};
        mexo_error_t err;
        mexo_workload_t* w = mexo_workload_draw(live(), &s, &err);
        if (w == nullptr)
            raise(err);
        py::list out;
        for (int i = 0; i < mexo_workload_size(w); i++) {
            mexo_query_t q = mexo_workload_query(w, i);
            // Keywords become a Python list and the location a tuple; query accepts both, since
            // its vector parameters convert from any sequence.
            out.append(py::make_tuple(q.keywords, py::tuple(py::cast(q.loc))));
        }
        mexo_workload_release(w);
        return out;
    }

    // An answer reaches Python only when the call succeeds and yields a set; both other outcomes
    // become exceptions. On a closed index live raises before the library is called.
    py_answer query(int alg, int measure, const std::vector<int>& keywords, const std::vector<float>& location)
    {
        mexo_query_t q = {keywords, location};
        mexo_answer_t a;
        mexo_error_t err;
        if (!mexo_query_answer(live(), alg, measure, &q, &a, &err)) {
            mexo_answer_release(&a);
            raise(err);
        }
        // A successful call may still carry no set. This is raised as an error whatever the stop
        // reason, so an Answer always stands for a set that was found.
        if (a.set == nullptr) {
            error_set(&err, ERR_INTERNAL, "the search found no set that holds every query keyword.");
            raise(err);
        }
        // The ids and figures are copied out before the release below, so the Python object does
        // not depend on the library's answer.
        py_answer r = {a.ids, a.cost, a.seconds, stop_name(a.stop), a.query_memory_mb, a.index_memory_mb};
        mexo_answer_release(&a);
        return r;
    }

    mexo_index_info_t info() { return mexo_index_info(live()); }

    // Reached from Python's close, from leaving a with block and from the destructor. Clearing idx
    // makes live refuse later calls and keeps the same index from being closed twice.
    void close()
    {
        mexo_index_close(idx);
        idx = nullptr;
    }

    ~py_index() { close(); }
};

// Creates the classes at import and records them in the table. The base comes first because each
// subclass names it among its bases.
static void make_errors(py::module_& m)
{
    error_base = PyErr_NewException("mexo.Error", PyExc_Exception, nullptr);
    m.add_object("Error", py::handle(error_base));
    for (error_class_t& c : error_classes) {
        // ERR_ARGUMENT and ERR_KEYWORD share a name: the first row creates ArgumentError, the
        // second finds it on the module and reuses it, so one except clause catches both codes.
        if (py::hasattr(m, c.name)) {
            c.type = m.attr(c.name).ptr();
            continue;
        }
        std::string full = std::string("mexo.") + c.name;
        // Two bases let a caller catch, for example, InputError either as mexo.Error or as
        // OSError.
        PyObject* bases = PyTuple_Pack(2, error_base, *c.also);
        c.type = PyErr_NewException(full.c_str(), bases, nullptr);
        Py_DECREF(bases);
        m.add_object(c.name, py::handle(c.type));
    }
}

// Runs once at import. The exception classes are made before Index is exposed, so raise finds its
// types filled in; Answer is registered before Index so that the signature of query can name it.
PYBIND11_MODULE(mexo, m)
{
    m.doc() = "Collective spatial keyword queries on an IR-tree: the mexo run as a library.";
    make_errors(m);

    py::class_<py_answer>(m, "Answer")
        .def_readonly("ids", &py_answer::ids, "object ids in the answer's order")
        .def_readonly("cost", &py_answer::cost, "the answer's cost under the query's measure")
        .def_readonly("seconds", &py_answer::seconds, "CPU seconds of the algorithm call")
        .def_readonly("status", &py_answer::status, "'ok', 'time-limit' or 'memory-limit'")
        .def_readonly("query_memory_mb", &py_answer::query_memory_mb, "peak counted query memory (stat.txt)")
        .def_readonly("index_memory_mb", &py_answer::index_memory_mb, "peak counted index memory (stat.txt)")
        .def("__repr__", [](const py_answer& a) {
            // std::to_string prints six decimals: three ids at cost 12.5 show as "3 objects, cost
            // 12.500000, ok".
            return "<mexo.Answer " + std::to_string(a.ids.size()) + " objects, cost " + std::to_string(a.cost) +
                   ", " + a.status + ">";
        });

    // The properties ask the library on each access and so raise StateError once closed. Entering
    // a with block yields the same Python object; leaving it closes the index and lets an
    // exception from the block propagate, as __exit__ returns None.
    py::class_<py_index>(m, "Index")
        .def_static("build", &py_index::built, py::arg("loc"), py::arg("doc"), py::arg("dim") = 2,
                    py::arg("obj_n") = 0, "Reads the dataset and builds its tree (obj_n 0: every record).")
        .def_static("load", &py_index::loaded, py::arg("loc"), py::arg("doc"), py::arg("tree"), py::arg("dim") = 2,
                    py::arg("obj_n") = 0, "Reads the dataset and loads its tree from a tree file.")
        .def("save", &py_index::save, py::arg("tree"), "Writes the tree to a tree file.")
        .def("workload", &py_index::workload, py::arg("q_key_n"), py::arg("q_set_size"), py::arg("low") = 10,
             py::arg("high") = 60, py::arg("seed") = 1,
             "The queries mexo draws for these settings: a list of (keywords, location).")
        .def("query", &py_index::query, py::arg("alg"), py::arg("measure"), py::arg("keywords"),
             py::arg("location"), "Answers one query with algorithm alg under cost measure measure.")
        .def_property_readonly("obj_n", [](py_index& p) { return p.info().obj_n; })
        .def_property_readonly("key_n", [](py_index& p) { return p.info().key_n; })
        .def_property_readonly("dim", [](py_index& p) { return p.info().dim; })
        .def("close", &py_index::close, "Releases the index; later calls on it raise StateError.")
        .def("__enter__", [](py_index& p) -> py_index& { return p; })
        .def("__exit__", [](py_index& p, py::args) { p.close(); });

    m.def("set_limits", &mexo_set_limits, py::arg("seconds") = 0.0, py::arg("memory_mb") = 0.0,
          "Limits of every later query: CPU seconds and counted memory in MB (0 keeps a limit).");
}
