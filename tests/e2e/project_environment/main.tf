resource "quorvel_project" "p" {
  key  = "shop"
  name = "Shop"
  tags = ["team-a", "checkout"]
}

resource "quorvel_environment" "a" {
  project_key          = quorvel_project.p.key
  key                  = "staging"
  name                 = "Staging"
  color                = "00ff00"
  default_ttl          = 5
  secure_mode          = true
  default_track_events = true
  require_comments     = true
  tags                 = ["blue", "eu"]
}

resource "quorvel_environment" "b" {
  project_key = quorvel_project.p.key
  key         = "qa"
  name        = "QA"
  color       = "0000ff"

  # Created after "a", so the emulator lists them in a fixed order.
  depends_on = [quorvel_environment.a]
}

output "staging_api_key" {
  value     = quorvel_environment.a.api_key
  sensitive = true
}
