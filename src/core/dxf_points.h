#pragma once
// The points of a DXF record, held small enough for drawings of tens of millions of points. A
// list of points, of which a line's two are held in place without an allocation; or an arc of an
// ellipse (arcs, circles, ellipses: most points of a drawing) kept as its centre, axes and angles
// and flattened when it is read, so that a block drawn a thousand times holds no copy of its
// flattening. An arc's points are exact: moving it moves its centre and turns its axes.

#include "models.h" // Point

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <limits>
#include <new>

namespace veltrac {

// An arc of centre + rx cos t + ry sin t, for t from t0 over sweep in `steps` equal chords.
struct DxfArc {
    Point centre, rx, ry;
    double t0 = 0, sweep = 0;
    std::uint32_t steps = 1;
    bool with_end = true; // the point at t0 + sweep is listed (not for a closed curve)

    Point at(double cs, double sn) const
    {
        return {centre.x + rx.x * cs + ry.x * sn, centre.y + rx.y * cs + ry.y * sn};
    }
    Point point(std::size_t i) const
    {
        const double t = i == steps ? t0 + sweep : t0 + sweep * double(i) / double(steps);
        return at(std::cos(t), std::sin(t));
    }
    std::size_t count() const { return std::size_t(steps) + (with_end ? 1 : 0); }
};

class DxfPoints {
public:
    // Walks an arc by turning (cos, sin) one step at a time: two products per point instead of
    // two trigonometric calls.
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = Point;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = Point;

        const_iterator() = default;
        const_iterator(const DxfPoints* owner, std::size_t i) : owner_(owner), i_(i)
        {
            if (owner_->is_arc() && i_ < owner_->size_) {
                const DxfArc& a = owner_->arc();
                cs_ = std::cos(a.t0);
                sn_ = std::sin(a.t0);
                step_cos_ = std::cos(a.sweep / a.steps);
                step_sin_ = std::sin(a.sweep / a.steps);
                if (i_ > 0) {
                    const double t = a.t0 + a.sweep * double(i_) / double(a.steps);
                    cs_ = std::cos(t);
                    sn_ = std::sin(t);
                }
            }
        }
        Point operator*() const
        {
            if (!owner_->is_arc())
                return owner_->list()[i_];
            const DxfArc& a = owner_->arc();
            return i_ == a.steps ? a.point(i_) : a.at(cs_, sn_);
        }
        const_iterator& operator++()
        {
            ++i_;
            if (owner_->is_arc()) {
                const double c = cs_ * step_cos_ - sn_ * step_sin_;
                sn_ = sn_ * step_cos_ + cs_ * step_sin_;
                cs_ = c;
            }
            return *this;
        }
        const_iterator operator++(int)
        {
            auto old = *this;
            ++*this;
            return old;
        }
        friend bool operator==(const const_iterator& a, const const_iterator& b) { return a.i_ == b.i_; }

    private:
        const DxfPoints* owner_ = nullptr;
        std::size_t i_ = 0;
        double cs_ = 1, sn_ = 0, step_cos_ = 1, step_sin_ = 0;
    };

    DxfPoints() = default;
    DxfPoints(std::initializer_list<Point> points) : DxfPoints(points.begin(), points.end()) {}
    template <typename It>
    DxfPoints(It first, It last)
    {
        reserve(std::size_t(std::distance(first, last)));
        for (; first != last; ++first)
            push_back(*first);
    }
    explicit DxfPoints(const DxfArc& arc)
    {
        auto* held = static_cast<DxfArc*>(allocate(sizeof(DxfArc)));
        *held = arc;
        heap_ = held;
        cap_ = ARC;
        size_ = std::uint32_t(arc.count());
    }
    DxfPoints(const DxfPoints& other) { copy_from(other); }
    DxfPoints(DxfPoints&& other) noexcept { take(other); }
    DxfPoints& operator=(const DxfPoints& other)
    {
        if (this != &other) {
            release();
            copy_from(other);
        }
        return *this;
    }
    DxfPoints& operator=(DxfPoints&& other) noexcept
    {
        if (this != &other) {
            release();
            take(other);
        }
        return *this;
    }
    ~DxfPoints() { release(); }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    bool is_arc() const { return cap_ == ARC; }
    // The arc's parameters; only when is_arc().
    const DxfArc& arc() const { return *static_cast<const DxfArc*>(heap_); }
    // Point i; an arc's computed (iterate to walk them all).
    Point operator[](std::size_t i) const { return is_arc() ? arc().point(i) : list()[i]; }
    Point front() const { return (*this)[0]; }
    Point back() const { return (*this)[size_ - 1]; }
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size_}; }

    void push_back(Point p)
    {
        if (is_arc())
            flatten();
        if (size_ == capacity())
            grow(std::size_t(size_) * 2);
        list()[size_++] = p;
    }
    void pop_back()
    {
        if (is_arc())
            flatten();
        --size_;
    }
    void clear() { release(); }
    void reserve(std::size_t points)
    {
        if (!is_arc() && points > capacity())
            grow(points);
    }

    // Every point moved by x' = a x + b y + e, y' = c x + d y + f.
    void transform(double a, double b, double c, double d, double e, double f)
    {
        if (is_arc()) {
            auto& arc = *static_cast<DxfArc*>(heap_);
            arc.centre = {a * arc.centre.x + b * arc.centre.y + e, c * arc.centre.x + d * arc.centre.y + f};
            arc.rx = {a * arc.rx.x + b * arc.rx.y, c * arc.rx.x + d * arc.rx.y};
            arc.ry = {a * arc.ry.x + b * arc.ry.y, c * arc.ry.x + d * arc.ry.y};
            return;
        }
        Point* p = list();
        for (std::uint32_t i = 0; i < size_; ++i)
            p[i] = {a * p[i].x + b * p[i].y + e, c * p[i].x + d * p[i].y + f};
    }

    friend bool operator==(const DxfPoints& p, const DxfPoints& q)
    {
        if (p.size_ != q.size_)
            return false;
        auto i = p.begin();
        auto j = q.begin();
        for (; i != p.end(); ++i, ++j)
            if (!(*i == *j))
                return false;
        return true;
    }

private:
    static constexpr std::uint32_t IN_PLACE = 2;
    static constexpr std::uint32_t ARC = std::numeric_limits<std::uint32_t>::max();

    static void* allocate(std::size_t bytes)
    {
        void* p = std::malloc(bytes);
        if (!p)
            throw std::bad_alloc();
        return p;
    }
    std::uint32_t capacity() const { return cap_ ? cap_ : IN_PLACE; }
    Point* list() { return cap_ ? static_cast<Point*>(heap_) : local_; }
    const Point* list() const { return cap_ ? static_cast<const Point*>(heap_) : local_; }
    void grow(std::size_t wanted)
    {
        if (wanted >= ARC)
            throw std::bad_alloc();
        auto* fresh = static_cast<Point*>(allocate(wanted * sizeof(Point)));
        if (size_)
            std::memcpy(fresh, list(), size_ * sizeof(Point));
        if (cap_)
            std::free(heap_);
        heap_ = fresh;
        cap_ = std::uint32_t(wanted);
    }
    // An arc turned into the list of its points, to be changed point by point.
    void flatten()
    {
        DxfPoints points(begin(), end());
        *this = std::move(points);
    }
    void copy_from(const DxfPoints& other)
    {
        size_ = 0;
        cap_ = 0;
        if (other.is_arc()) {
            *this = DxfPoints(other.arc());
            return;
        }
        reserve(other.size_);
        std::memcpy(list(), other.list(), other.size_ * sizeof(Point));
        size_ = other.size_;
    }
    void take(DxfPoints& other)
    {
        size_ = other.size_;
        cap_ = other.cap_;
        if (cap_)
            heap_ = other.heap_;
        else
            std::memcpy(local_, other.local_, sizeof local_);
        other.size_ = 0;
        other.cap_ = 0;
    }
    void release()
    {
        if (cap_)
            std::free(heap_);
        cap_ = 0;
        size_ = 0;
    }

    union {
        Point local_[IN_PLACE] = {};
        void* heap_;
    };
    std::uint32_t size_ = 0;
    std::uint32_t cap_ = 0; // points on the heap; 0: held in place; ARC: an arc's parameters
};

} // namespace veltrac
