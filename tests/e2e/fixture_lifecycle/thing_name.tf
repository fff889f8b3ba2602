resource "fixture_thing" "a" {
  key         = "one"
  name        = "Renamed"
  description = "MiXeD Case"
  tags        = ["B", "a", "b"]
  items {
    k = "x"
    v = "1"
  }
}

data "fixture_thing" "a" {
  key = fixture_thing.a.key
}

output "looked_up" {
  value = "${data.fixture_thing.a.id}:${data.fixture_thing.a.name}"
}
