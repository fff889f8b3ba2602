import {
  to = fixture_thing.a
  id = "one"
}
